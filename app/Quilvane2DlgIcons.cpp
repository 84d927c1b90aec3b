// The main window's view of the button icon images, which its configuration keeps.
#include "app/Configuration.h"
#include "app/Quilvane2Dlg.h"

#include <QImage>

QImage CQuilvane2Dlg::GetIcon(int nCode, int nSizeIndex) const
{
    const auto* config = dynamic_cast<const CConfiguration*>(m_pStore.get());
    return config ? config->IconImages().GetIcon(nCode, nSizeIndex) : QImage();
}
