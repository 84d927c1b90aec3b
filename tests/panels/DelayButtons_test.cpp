/*
 * Covers the buttons that stand for waiting: the current delay step, its older form and the marker
 * of a device wait. Each is checked for its display name and for its stored bytes, mostly by
 * storing, loading and comparing. The older step is also loaded from a hand-built file and turned
 * into a current one, which is the path an old configuration takes.
 */
#include "panels/DelayButtons.h"

#include "ButtonFiles.h"
#include "fakes/FakeButtonHost.h"
#include "fakes/TextExport.h"
#include "panels/PanelClasses.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{

// In seconds this is 93784, or 0x16e58, which is the value the stored and exported forms below
// contain.
constexpr CTimeSpan kOneDayTwoHoursThreeMinutesFourSeconds = 86400 + 2 * 3600 + 3 * 60 + 4;

class DelayButtons : public ::testing::Test
{
protected:
    void SetUp() override { RegisterPanelClasses(); }

    ButtonFileEnvironment env;
    FakeButtonHost host;
};

} // namespace

TEST_F(DelayButtons, StepIsNamedByItsDelayInEveryMode)
{
    CClickDelayUserButton step;
    // The delay is split into days, hours, minutes and seconds; the day is not padded, the other
    // parts have two digits.
    step.SetDelay(kOneDayTwoHoursThreeMinutesFourSeconds);
    for (const int mode : {-1, 0, 1, 2})
        EXPECT_EQ(step.GetName(mode), "[1:02:03:04]") << mode;
    step.SetDelay(0);
    EXPECT_EQ(step.GetName(0), "[0:00:00:00]");
    step.SetDelay(12 * 86400 + 59);
    EXPECT_EQ(step.GetName(0), "[12:00:00:59]") << "days take as many digits as they need";
    EXPECT_EQ(step.GetDelay(), 12 * 86400 + 59);
    EXPECT_EQ(step.GetDeviceName(), "[d:hh:mm:ss]");
}

TEST_F(DelayButtons, StepHasNoActionAndTheDefaultColours)
{
    CClickDelayUserButton step;
    EXPECT_EQ(step.m_strLabel, "0");
    EXPECT_EQ(step.m_nAction, ACTION_NONE);
    // A colour set on the step must have no effect: GetColor reports 0 and leaves the 7 in place.
    const COLORREF red = 0xFF;
    step.m_colors.SetColor(CLRSEL_FILL, &red);
    COLORREF out = 7;
    EXPECT_EQ(step.GetColor(CLRSEL_FILL, &out), 0);
    EXPECT_EQ(out, 7u);
}

TEST_F(DelayButtons, StepStoresTheDelayAfterTheButton)
{
    CClickDelayUserButton step;
    step.CreateButton(nullptr, QString(), BS_ICON, RECT{}, 0, -1, -1);
    step.SetDelay(kOneDayTwoHoursThreeMinutesFourSeconds);
    const QByteArray bytes = StoreObject(step);
    // 0x16e58 with its low byte first is 58 6e 01, filled up with zeros to 8 bytes.
    EXPECT_EQ(bytes.right(8).toHex(), "586e010000000000") << "8 bytes, little-endian";

    auto loaded = LoadStored<CClickDelayUserButton>(bytes, kCurrentConfigVersion);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetDelay(), kOneDayTwoHoursThreeMinutesFourSeconds);
    EXPECT_EQ(loaded->m_aGuid, step.m_aGuid);
    EXPECT_EQ(StoreObject(*loaded), bytes);
}

TEST_F(DelayButtons, StepExportsTheDelayAfterTheButtonBody)
{
    CClickDelayUserButton step;
    step.SetDelay(kOneDayTwoHoursThreeMinutesFourSeconds);
    CTextExport ex;
    step.Export(ex);
    EXPECT_TRUE(ex.text.startsWith("{!0x00000001,CIRSignal!}{!0x00000002,CIRSignal!},\"0\""));
    EXPECT_TRUE(ex.text.endsWith("{!0x00000004,CColor_Def!},0x0000000000016e58")) << ex.text.toStdString();

    // Export must do nothing on an export that is not storing.
    CTextExport reading;
    reading.storing = false;
    step.Export(reading);
    EXPECT_TRUE(reading.text.isEmpty());
}

TEST_F(DelayButtons, OldStepIsALabelAndADelay)
{
    CClickDelayButton old;
    EXPECT_EQ(old.m_strLabel, "IDI_CLICK_DELAY");
    old.m_strLabel = "Wait\r\n\ta-bit";
    old.m_tsDelay = 90;
    // Mode -1 gives the label as it is, while modes 0 and 2 drop the carriage return, line feed
    // and tab.
    EXPECT_EQ(old.GetName(-1), "Wait\r\n\ta-bit");
    EXPECT_EQ(old.GetName(0), "Waita-bit");
    EXPECT_EQ(old.GetName(2), "Waita-bit");
    EXPECT_EQ(old.GetButtonStyle(), BS_ICON);
    EXPECT_EQ(old.GetDelay(), 90);
    EXPECT_EQ(old.GetDeviceName(), "[d:hh:mm:ss]");

    // Unlinking tells the host to replace the step with null, so that it can let go of references
    // to it.
    old.Unlink();
    ASSERT_EQ(host.replacements.size(), 1);
    EXPECT_EQ(host.replacements[0].oldObject, &old);
    EXPECT_EQ(host.replacements[0].newObject, nullptr);

    auto loaded = LoadStored<CClickDelayButton>(StoreObject(old), kCurrentConfigVersion);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->m_strLabel, old.m_strLabel);
    EXPECT_EQ(loaded->m_tsDelay, 90);
}

// A delay step as a version-326 file holds it: class, 8-bit label, delay.
TEST_F(DelayButtons, Version326StepIsReplacedByOneOfTheSameDelay)
{
    // The header holds the new-class tag, 0x0146 = 326 as the version and 0x0011 = 17 as the
    // length of the class name. The 0f before the label is its length, 15.
    const QByteArray file = QByteArray::fromHex("ffff46011100") + "CClickDelayButton" + QByteArray::fromHex("0f") +
                            "IDI_CLICK_DELAY" + QByteArray::fromHex("586e010000000000");
    auto old = LoadStored<CClickDelayButton>(file, 326);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->GetDelay(), kOneDayTwoHoursThreeMinutesFourSeconds);

    // The delay is all that is carried over. The old label is dropped, and the new step has no
    // parent view and an empty layout until it is placed.
    const auto step = CClickDelayUserButton::ReplacementFor(*old);
    EXPECT_EQ(step->GetDelay(), kOneDayTwoHoursThreeMinutesFourSeconds);
    EXPECT_EQ(step->GetName(1), "[1:02:03:04]");
    EXPECT_EQ(step->m_strLabel, "");
    EXPECT_EQ(step->m_nIcon, 0);
    EXPECT_EQ(step->m_dwStyle, BS_ICON | WS_CLIPSIBLINGS);
    EXPECT_EQ(step->m_pParentView, nullptr);
    EXPECT_EQ(step->m_rcLayout, RECT{});
    EXPECT_EQ(step->m_aGuid.size(), 16);
}

TEST_F(DelayButtons, WaitMarkerIsStoredAsAUserButton)
{
    CDeviceDelayButton marker;
    marker.CreateButton(nullptr, "Wait", 0, RECT{0, 0, 30, 15}, -1, -1, -1);
    const QByteArray bytes = StoreObject(marker);
    CUserButton plain;
    plain.CreateButton(nullptr, "Wait", 0, RECT{0, 0, 30, 15}, -1, -1, -1);
    // The guid is part of the stored bytes, so both buttons need the same one for the comparison.
    plain.m_aGuid = marker.m_aGuid;
    const QByteArray plainBytes = StoreObject(plain);
    // Skips the class names, 18 and 11 characters long, because they are the one expected
    // difference; all that follows must match.
    EXPECT_EQ(bytes.mid(bytes.indexOf("CDeviceDelayButton") + 18),
              plainBytes.mid(plainBytes.indexOf("CUserButton") + 11));

    auto loaded = LoadStored<CDeviceDelayButton>(bytes, kCurrentConfigVersion);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->m_strLabel, "Wait");
    const COLORREF red = 0xFF;
    // The marker ignores a colour set on it, as the delay step does.
    loaded->m_colors.SetColor(CLRSEL_TEXT, &red);
    EXPECT_EQ(loaded->GetColor(CLRSEL_TEXT, nullptr), 0);
}
