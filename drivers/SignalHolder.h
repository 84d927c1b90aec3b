#pragma once
// Something that keeps a signal's address beyond a call, such as a driver's send queue holding entries
// that name it. The holder counts each reference on the signal (CIRSignal::AddPendingSend with itself as
// holder) and hands it back when done; a signal that is destroyed while counts remain asks each holder to
// withdraw first, so its memory never goes while a holder can still reach it.
class CIRSignal;

class ISignalHolder
{
public:
    // Drop every reference to pSignal and hand its counts back. Called on the thread that destroys the
    // signal, with none of the signal's locks held, so it may take its own locks and wait for its worker
    // to finish a send that is using the signal. When it returns the holder must never touch the signal
    // again; counts it did not hand back are dropped. A holder lives at least as long as its counts: it
    // hands them all back before it is destroyed, and holders and signals are destroyed on the same thread
    // (the user-interface thread), so a signal never calls a holder that is going away.
    virtual void Withdraw(const CIRSignal* pSignal) = 0;

protected:
    ~ISignalHolder() = default;
};
