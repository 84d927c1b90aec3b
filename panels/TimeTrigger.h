#pragma once
// A button's weekly schedule: a local time of day on chosen weekdays, optionally shifted by a random
// offset, optionally for one week only. Only the schedule is stored; the next due time is computed from
// the clock when the trigger is armed, after it fires and after loading.
//
// Times are seconds since 1970 UTC; days and times of day are local, by the system's time-zone rules
// (TZ), so they follow daylight-saving changes.
#include "platform/Archive.h"

class IExportWriter;

#include <QString>
#include <ctime>

// m_dwFlags: weekday w (0 Sunday .. 6 Saturday) is bit 64 >> w; options above.
constexpr DWORD TT_WEEKDAYS = 0x7F;
constexpr DWORD TT_ONE_WEEK = 0x2000; // each weekday is cleared once the trigger has fired on it
constexpr DWORD TT_RANDOM = 0x4000;
constexpr DWORD TT_ENABLED = 0x8000;

class CTimeTrigger : public CObject
{
    DECLARE_SERIAL(CTimeTrigger)
public:
    BOOL IsDefined() const { return m_dwFlags != 0; }
    BOOL IsArmed() const { return IsDefined() && (m_dwFlags & TT_ENABLED); }
    // day may run past 6; it counts modulo 7.
    BOOL IsDaySet(int day) const;
    // Returns whether the day was set.
    BOOL ClearDay(int day);
    // Arming a defined trigger computes its first due time. Returns IsArmed().
    BOOL Enable(BOOL bEnable);
    // With bRestart the search starts afresh (arming, renewed registration); without it the trigger has
    // just fired at m_tNextFire and the next time must be later. Returns whether a due time was found, or,
    // for a one-week trigger, that its week is over and it disarmed itself. A clock that is no local time
    // (or lies before 1970) finds nothing; a time of day that is none disarms the trigger.
    BOOL ComputeNextFire(BOOL bRestart);
    BOOL ComputeNextFire(BOOL bRestart, qint64 now);
    // The due time, with the random offset when there is one; FALSE when not armed or none is computed.
    BOOL GetFireTime(qint64& out) const;
    // The due time for the wake-up timer.
    BOOL GetFireFileTime(FILETIME* out) const;
    qint64 GetTimeOfDay() const { return m_tTimeOfDay; }
    void Reset();
    // One line of tab-separated fields: armed star, time of day (dashes when it is no local time), random,
    // one week, day letters.
    void FormatSummary(QString& out) const;
    // Time of day (8 bytes), then flags (4 bytes); the due times are never stored.
    void Serialize(CArchive& ar) override;
    // The same two fields into the export stream.
    void Export(IExportWriter& ex) const;

    // The program's pseudo-random generator: integers 0..32767. Tests install a fixed source; null
    // restores the clock-seeded one.
    using RandomSource = int (*)();
    static void SetRandomSource(RandomSource source);

    qint64 m_tNextFire = 0;   // not stored
    qint64 m_tRandomFire = 0; // m_tNextFire plus the random offset, or 0; not stored
    DWORD m_dwFlags = 0;
    qint64 m_tTimeOfDay = 0; // only its local hour, minute and second are used

private:
    bool FindDay(const std::tm& today, const std::tm& timeOfDay, qint64 now);
    void ApplyRandomOffset();
};
