/*
 * Runs each case twice, once in New York time and once in Berlin time, and compares due times as
 * local text, so a slip of an hour or a day shows in the failure message. The fixture switches the
 * process's TZ, and the helpers turn dates into seconds and back through the C library, which
 * follows it. A case arms a trigger, computes from a given clock with `Next`, then steps on with
 * `FireAndNext`, which needs the due time left by the step before. The random source is also
 * shared state and is reset after each case.
 */
#include "panels/TimeTrigger.h"

#include "support/QtPrinters.h"

#include <QDate>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <stdexcept>

namespace
{
// A zone and its 2024 daylight-saving changes, both on Sundays: in spring 02:00 becomes 03:00; in autumn
// the hour `repeatedHour` is shown twice.
struct Zone {
    const char* tz;
    QDate spring;
    QDate autumn;
    int repeatedHour;
};

// googletest finds this by argument lookup and prints the zone's name in failure messages instead
// of the raw bytes of the struct.
void PrintTo(const Zone& zone, std::ostream* os)
{
    *os << zone.tz;
}

const Zone kNewYork{"America/New_York", QDate(2024, 3, 10), QDate(2024, 11, 3), 1};
const Zone kBerlin{"Europe/Berlin", QDate(2024, 3, 31), QDate(2024, 10, 27), 2};

const QDate kMonday(2024, 1, 15);
const QDate kSunday(2024, 1, 14);

// Weekday 0 is Sunday and takes the highest of seven bits: Sunday is 0x40, Monday 0x20, Saturday
// 0x01. A weekday above 6 shifts the bit out and gives 0.
constexpr DWORD Day(int weekday)
{
    return 64u >> weekday;
}
constexpr DWORD kSundayBit = Day(0), kMondayBit = Day(1), kWednesdayBit = Day(3), kSaturdayBit = Day(6);
constexpr DWORD kDaily = TT_WEEKDAYS;

// An unambiguous local time.
qint64 Local(const QDate& date, int hour, int minute, int second = 0)
{
    std::tm fields{};
    fields.tm_year = date.year() - 1900;
    fields.tm_mon = date.month() - 1;
    fields.tm_mday = date.day();
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // With -1 mktime works out itself whether daylight saving holds on that date. With 0 a summer
    // time would be taken as standard time and come out an hour late.
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}

// The " dst" mark tells apart the two showings of one clock time in autumn: 01:30:00 dst comes an
// hour before 01:30:00.
QString LocalText(qint64 t)
{
    const std::time_t time = t;
    std::tm fields{};
    localtime_r(&time, &fields);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d%s", fields.tm_year + 1900, fields.tm_mon + 1,
                             fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec,
                             fields.tm_isdst > 0 ? " dst" : "");
}

// Must give the same layout as `LocalText`, down to the mark at the end, because the tests compare
// the two as strings.
QString DateText(const QDate& date, const char* time, bool dst = false)
{
    return date.toString(QStringLiteral("yyyy-MM-dd ")) + QLatin1String(time) + (dst ? " dst" : "");
}

CTimeTrigger Armed(DWORD days, int hour, int minute, DWORD options = 0)
{
    CTimeTrigger trigger;
    trigger.m_dwFlags = days | options | TT_ENABLED;
    // The date only carries the hour and minute. The cases expect the same clock time on days
    // months away from it.
    trigger.m_tTimeOfDay = Local(QDate(2024, 1, 10), hour, minute);
    return trigger;
}

// Computes and returns the due time as local text, or "none".
QString Next(CTimeTrigger& trigger, BOOL bRestart, qint64 now)
{
    // The result cannot stand for "a time was found": a one-week trigger that has just disarmed
    // returns true as well. GetFireTime decides.
    trigger.ComputeNextFire(bRestart, now);
    qint64 fire = 0;
    return trigger.GetFireTime(fire) ? LocalText(fire) : QStringLiteral("none");
}

// The scheduler's turn: the trigger fired at its due time, the next one follows.
QString FireAndNext(CTimeTrigger& trigger)
{
    // The clock passed is the due time without its random offset, so a `Next` that found a time
    // must come first.
    return Next(trigger, 0, trigger.m_tNextFire);
}

int g_nextRandom = 0;
// The source is handed over as a bare function, so the value it returns has to sit in a global.
int FixedRandom()
{
    return g_nextRandom;
}

class TimeTrigger : public ::testing::TestWithParam<Zone>
{
protected:
    void SetUp() override
    {
        // Copied into a string at once, because setenv may invalidate the pointer that getenv
        // returned.
        if (const char* tz = std::getenv("TZ"))
            m_savedTz = tz;
        setenv("TZ", GetParam().tz, 1);
        // localtime_r need not look at TZ by itself, so the C library is told to read it again
        // after each change.
        tzset();
    }
    void TearDown() override
    {
        // An unset TZ means the system's zone, an empty one does not, so the two are restored
        // differently.
        if (m_savedTz)
            setenv("TZ", m_savedTz->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        CTimeTrigger::SetRandomSource(nullptr);
    }
    const Zone& zone() const { return GetParam(); }

private:
    std::optional<std::string> m_savedTz;
};

TEST_P(TimeTrigger, TodayOnlyWhenTheTimeStillLiesAhead)
{
    CTimeTrigger trigger = Armed(kMondayBit, 7, 0);
    EXPECT_EQ(Next(trigger, 1, Local(kMonday, 6, 59)), DateText(kMonday, "07:00:00"));
    // A due time equal to the clock counts as past: at 07:00:00 sharp the trigger moves on a whole
    // week, to 22 January.
    EXPECT_EQ(Next(trigger, 1, Local(kMonday, 7, 0, 0)), DateText(kMonday.addDays(7), "07:00:00"));
}

TEST_P(TimeTrigger, AfterFiringTheNextTimeIsLaterThanTheFire)
{
    CTimeTrigger trigger = Armed(kDaily, 7, 0);
    EXPECT_EQ(Next(trigger, 1, Local(kMonday, 6, 0)), DateText(kMonday, "07:00:00"));
    EXPECT_EQ(FireAndNext(trigger), DateText(kMonday.addDays(1), "07:00:00"));
    // Fired early by its random offset: today's time is not due again.
    trigger.m_tNextFire = Local(kMonday, 7, 0);
    // Judged by the clock alone, 06:10 would find Monday 07:00 again. Without a restart the stored
    // due time counts as used up, so the search goes on behind it.
    EXPECT_EQ(Next(trigger, 0, Local(kMonday, 6, 10)), DateText(kMonday.addDays(1), "07:00:00"));
}

TEST_P(TimeTrigger, EveryWeekdayIsFoundFromEveryDay)
{
    for (int weekday = 0; weekday < 7; ++weekday) {
        for (int from = 0; from < 7; ++from) {
            CTimeTrigger trigger = Armed(Day(weekday), 12, 0);
            const QDate today = kSunday.addDays(from);
            // Days forward to the wanted weekday: from Wednesday (3) to Monday (1) it is (1 - 3 +
            // 7) % 7 = 5. The same weekday gives 0 and means a week ahead, since 13:00 is past
            // 12:00.
            const int ahead = (weekday - from + 7) % 7;
            EXPECT_EQ(Next(trigger, 1, Local(today, 13, 0)), DateText(today.addDays(ahead ? ahead : 7), "12:00:00"))
                << "weekday " << weekday << " from " << from;
        }
    }
}

TEST_P(TimeTrigger, KeepsTheLocalTimeAcrossTheAutumnChange)
{
    const QDate saturday = zone().autumn.addDays(-1);
    CTimeTrigger daily = Armed(kDaily, 7, 0);
    EXPECT_EQ(Next(daily, 1, Local(saturday, 8, 0)), DateText(zone().autumn, "07:00:00"));
    // The night before crosses the change: 24 hours after Saturday 07:00 it is only 06:00 on
    // Sunday. The step therefore has to go by calendar day, not by 86400 seconds.
    EXPECT_EQ(FireAndNext(daily), DateText(zone().autumn.addDays(1), "07:00:00"));

    CTimeTrigger weekly = Armed(kMondayBit, 7, 0);
    EXPECT_EQ(Next(weekly, 1, Local(saturday, 8, 0)), DateText(zone().autumn.addDays(1), "07:00:00"));
}

TEST_P(TimeTrigger, AfterMidnightTimeStaysOnItsDayAfterTheAutumnChange)
{
    CTimeTrigger trigger = Armed(kDaily, 0, 30);
    EXPECT_EQ(Next(trigger, 1, Local(zone().autumn, 0, 10)), DateText(zone().autumn, "00:30:00", true));
    // 24 hours after 00:30 dst the clock shows 23:30 on the same Sunday, because that day has 25
    // hours. A step by seconds would not reach Monday.
    EXPECT_EQ(FireAndNext(trigger), DateText(zone().autumn.addDays(1), "00:30:00"));
    EXPECT_EQ(FireAndNext(trigger), DateText(zone().autumn.addDays(2), "00:30:00"));
    EXPECT_EQ(Next(trigger, 1, Local(zone().autumn, 12, 0)), DateText(zone().autumn.addDays(1), "00:30:00"));
}

TEST_P(TimeTrigger, LateEveningTimeIsNotSkippedOnTheSpringChangeDay)
{
    const QDate saturday = zone().spring.addDays(-1);
    CTimeTrigger trigger = Armed(kDaily, 23, 30);
    EXPECT_EQ(Next(trigger, 1, Local(saturday, 23, 40)), DateText(zone().spring, "23:30:00", true));
    EXPECT_EQ(Next(trigger, 1, Local(saturday, 22, 0)), DateText(saturday, "23:30:00"));
    // The spring day has 23 hours: 24 hours after Saturday 23:30 it is already Monday 00:30, which
    // would leave Sunday out.
    EXPECT_EQ(FireAndNext(trigger), DateText(zone().spring, "23:30:00", true));
    EXPECT_EQ(FireAndNext(trigger), DateText(zone().spring.addDays(1), "23:30:00", true));
}

TEST_P(TimeTrigger, SkippedSpringTimeIsNotMovedBack)
{
    const QDate saturday = zone().spring.addDays(-1);
    CTimeTrigger trigger = Armed(kDaily, 2, 30);
    EXPECT_EQ(Next(trigger, 1, Local(saturday, 3, 0)), DateText(zone().spring, "03:30:00", true));
    // The moment the standard-time clock would have shown 02:30.
    EXPECT_EQ(trigger.m_tNextFire, Local(saturday, 2, 30) + 86400);
    // The shift to 03:30 holds for the change day only; the next due time comes from the stored
    // time of day again.
    EXPECT_EQ(FireAndNext(trigger), DateText(zone().spring.addDays(1), "02:30:00", true));
}

TEST_P(TimeTrigger, RepeatedAutumnTimeFiresOnceAtItsFirstShowing)
{
    CTimeTrigger trigger = Armed(kDaily, zone().repeatedHour, 30);
    const QString repeated = QString::asprintf("%02d:30:00", zone().repeatedHour);
    const QString first = Next(trigger, 1, Local(zone().autumn, 0, 5));
    EXPECT_EQ(first, DateText(zone().autumn, repeated.toLatin1().constData(), true));
    // The second showing follows one hour after the first and still lies ahead of the clock, yet
    // it is passed over because the day has had its fire.
    EXPECT_EQ(FireAndNext(trigger), DateText(zone().autumn.addDays(1), repeated.toLatin1().constData()));
}

TEST_P(TimeTrigger, OneWeekFiresOnEachDayOnceThenDisarms)
{
    CTimeTrigger trigger = Armed(kMondayBit | kWednesdayBit, 7, 0, TT_ONE_WEEK);
    EXPECT_EQ(Next(trigger, 1, Local(kSunday, 12, 0)), DateText(kMonday, "07:00:00"));
    EXPECT_TRUE(trigger.IsDaySet(1));
    // A restart clears no day.
    EXPECT_EQ(Next(trigger, 1, Local(kMonday, 6, 0)), DateText(kMonday, "07:00:00"));
    // Moving on after the fire clears Monday's bit, which leaves Wednesday as the only day to
    // find.
    EXPECT_EQ(FireAndNext(trigger), DateText(kMonday.addDays(2), "07:00:00"));
    EXPECT_FALSE(trigger.IsDaySet(1));
    EXPECT_TRUE(trigger.IsDaySet(3));

    // True without a due time: the last day is used up, and the trigger has disarmed itself. The
    // time of day stays, so it is still defined.
    EXPECT_TRUE(trigger.ComputeNextFire(0, trigger.m_tNextFire));
    EXPECT_FALSE(trigger.IsArmed());
    EXPECT_TRUE(trigger.IsDefined());
    qint64 fire = 0;
    EXPECT_FALSE(trigger.GetFireTime(fire));
    QString summary;
    trigger.FormatSummary(summary);
    EXPECT_EQ(summary, " \t07:00:00 AM\t--\t-1\t.\t.\t.\t.\t.\t.\t.");
}

TEST_P(TimeTrigger, NoWeekdayFindsNoTime)
{
    CTimeTrigger trigger = Armed(0, 7, 0, TT_RANDOM);
    EXPECT_FALSE(trigger.ComputeNextFire(1, Local(kMonday, 6, 0)));
    EXPECT_TRUE(trigger.IsArmed());
    qint64 fire = 0;
    EXPECT_FALSE(trigger.GetFireTime(fire));

    CTimeTrigger oneWeek = Armed(0, 7, 0, TT_ONE_WEEK);
    // With no day left a one-week trigger counts as finished and disarms, while the weekly one
    // above stays armed and simply has no due time.
    EXPECT_TRUE(oneWeek.ComputeNextFire(1, Local(kMonday, 6, 0)));
    EXPECT_FALSE(oneWeek.IsArmed());
}

TEST_P(TimeTrigger, RandomOffsetRange)
{
    CTimeTrigger::SetRandomSource(&FixedRandom);
    // The offsets follow r / 8 in whole numbers, later up to 16383 and earlier from 16384 on: 15
    // gives 1, 24000 gives -3000. The widest is 4095 seconds, a little over 68 minutes.
    const struct {
        int r;
        qint64 offset;
    } cases[] = {{0, 0}, {15, 1}, {16383, 2047}, {16384, -2048}, {24000, -3000}, {32767, -4095}};
    for (const auto& c : cases) {
        g_nextRandom = c.r;
        CTimeTrigger trigger = Armed(kMondayBit, 7, 0, TT_RANDOM);
        ASSERT_TRUE(trigger.ComputeNextFire(1, Local(kMonday, 6, 0)));
        // The offset is kept apart from the due time, so random shifts do not add up from one fire
        // to the next.
        EXPECT_EQ(trigger.m_tNextFire, Local(kMonday, 7, 0));
        qint64 fire = 0;
        ASSERT_TRUE(trigger.GetFireTime(fire));
        EXPECT_EQ(fire - trigger.m_tNextFire, c.offset) << "r " << c.r;
    }
    CTimeTrigger plain = Armed(kMondayBit, 7, 0);
    plain.ComputeNextFire(1, Local(kMonday, 6, 0));
    EXPECT_EQ(plain.m_tRandomFire, 0);
}

TEST_P(TimeTrigger, DisarmedTriggerComputesNothing)
{
    CTimeTrigger trigger = Armed(kMondayBit, 7, 0);
    trigger.m_dwFlags &= ~TT_ENABLED;
    trigger.m_tNextFire = 1234;
    EXPECT_FALSE(trigger.ComputeNextFire(1, Local(kMonday, 6, 0)));
    // The old value stays, so a disarmed trigger returns before it touches its due time.
    EXPECT_EQ(trigger.m_tNextFire, 1234);
}

TEST_P(TimeTrigger, EnableArmsOnlyADefinedTrigger)
{
    CTimeTrigger undefined;
    EXPECT_FALSE(undefined.Enable(1));
    EXPECT_EQ(undefined.m_dwFlags, 0u);

    CTimeTrigger trigger;
    trigger.m_dwFlags = kDaily;
    trigger.m_tTimeOfDay = Local(QDate(2024, 1, 10), 7, 0);
    const qint64 before = std::time(nullptr);
    EXPECT_TRUE(trigger.Enable(1));
    qint64 fire = 0;
    ASSERT_TRUE(trigger.GetFireTime(fire));
    EXPECT_GT(fire, before);
    // Enable takes no clock, so the result can only be bounded. A daily time is at most 25 hours
    // away, on the autumn change day; two days leave room for that.
    EXPECT_LE(fire, before + 2 * 86400);

    EXPECT_FALSE(trigger.Enable(0));
    EXPECT_EQ(trigger.m_dwFlags, kDaily);
    EXPECT_FALSE(trigger.GetFireTime(fire));
}

TEST_P(TimeTrigger, SummaryFields)
{
    CTimeTrigger trigger = Armed(kSaturdayBit, 13, 5);
    QString summary;
    trigger.FormatSummary(summary);
    // Tab-separated fields: a star when armed, the 12-hour time, the random mark, the one-week
    // mark, then seven days from Sunday with a dot for each day not set.
    EXPECT_EQ(summary, "*\t01:05:00 PM\t--\t--\t.\t.\t.\t.\t.\t.\tS");

    trigger.m_dwFlags = kDaily | TT_RANDOM | TT_ONE_WEEK;
    trigger.m_tTimeOfDay = Local(QDate(2024, 1, 10), 0, 0, 5);
    trigger.FormatSummary(summary);
    EXPECT_EQ(summary, " \t12:00:05 AM\t-R\t-1\tS\tM\tT\tW\tR\tF\tS");

    trigger.m_dwFlags = kSundayBit | kWednesdayBit | TT_ENABLED;
    // A July date, so the stored moment lies in daylight saving; the summary must still show the
    // local clock time of that date.
    trigger.m_tTimeOfDay = Local(QDate(2024, 7, 10), 12, 59, 59);
    trigger.FormatSummary(summary);
    EXPECT_EQ(summary, "*\t12:59:59 PM\t--\t--\tS\t.\t.\tW\t.\t.\t.");

    trigger.Reset();
    trigger.FormatSummary(summary);
    EXPECT_EQ(summary, "NOT DEFINED");
}

TEST_P(TimeTrigger, StoresTimeOfDayThenFlagsOnly)
{
    CTimeTrigger trigger;
    trigger.m_tTimeOfDay = 0x0102030405060708LL;
    trigger.m_dwFlags = TT_ENABLED | TT_RANDOM | kMondayBit;
    trigger.m_tNextFire = 99;
    trigger.m_tRandomFire = 98;
    CArchive store;
    trigger.Serialize(store);
    // Eight bytes of time and four of flags, low byte first: 20c00000 is 0x0000C020, where 0x20 is
    // Monday and the rest the two options.
    EXPECT_EQ(store.Bytes(), QByteArray::fromHex("0807060504030201"
                                                 "20c00000"));

    CArchive load(store.Bytes());
    CTimeTrigger loaded;
    loaded.Serialize(load);
    EXPECT_EQ(loaded.m_tTimeOfDay, trigger.m_tTimeOfDay);
    EXPECT_EQ(loaded.m_dwFlags, trigger.m_dwFlags);
    // Due times are not stored, so a loaded trigger has none until it is computed again.
    EXPECT_EQ(loaded.m_tNextFire, 0);
    EXPECT_EQ(loaded.m_tRandomFire, 0);
}

TEST_P(TimeTrigger, FireFileTimeCountsFrom1601)
{
    CTimeTrigger trigger = Armed(kMondayBit, 7, 0);
    FILETIME ft{1, 2};
    EXPECT_FALSE(trigger.GetFireFileTime(&ft));
    trigger.m_tNextFire = 1;
    ASSERT_TRUE(trigger.GetFireFileTime(&ft));
    // A FILETIME counts 100-nanosecond steps in two 32-bit halves. The high half is widened before
    // the shift, as shifting a 32-bit value by 32 is undefined. One second after 1970 adds
    // 10000000 steps to the distance from 1601.
    const quint64 intervals = (quint64(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    EXPECT_EQ(intervals, 116444736000000000ULL + 10000000ULL);
}

TEST_P(TimeTrigger, UnusableClockFindsNothingAndKeepsTheTriggerArmed)
{
    // One week is set on purpose: finding no day would normally disarm it, and a bad clock must
    // not be mistaken for that.
    CTimeTrigger trigger = Armed(kDaily, 7, 0, TT_ONE_WEEK);
    // A clock that is no local time, or lies before 1970, finds nothing and ends no week.
    for (const qint64 now : {std::numeric_limits<qint64>::max(), -400LL * 86400}) {
        EXPECT_FALSE(trigger.ComputeNextFire(1, now)) << now;
        EXPECT_TRUE(trigger.IsArmed()) << now;
    }
}

TEST_P(TimeTrigger, TimeOfDayNoClockShowsIsKeptDisarmed)
{
    CTimeTrigger trigger = Armed(kMondayBit, 7, 0, TT_RANDOM);
    // So many seconds that the year does not fit into a `tm`, which makes the conversion to local
    // time fail.
    trigger.m_tTimeOfDay = std::numeric_limits<qint64>::max() / 2;
    EXPECT_FALSE(trigger.ComputeNextFire(1, Local(kMonday, 6, 0)));
    EXPECT_TRUE(trigger.IsDefined());
    EXPECT_FALSE(trigger.IsArmed());
    qint64 fire = 0;
    EXPECT_FALSE(trigger.GetFireTime(fire));
    // Only the enabled bit is gone; days and options survive, so the settings can still be shown.
    EXPECT_EQ(trigger.m_dwFlags, kMondayBit | TT_RANDOM);
    QString summary;
    trigger.FormatSummary(summary);
    EXPECT_EQ(summary, " \t--:--:-- --\t-R\t--\t.\tM\t.\t.\t.\t.\t.");
    // Arming it again finds it unusable again.
    EXPECT_FALSE(trigger.Enable(1));
}

TEST_P(TimeTrigger, DaysCountModuloSeven)
{
    CTimeTrigger trigger;
    trigger.m_dwFlags = kSundayBit | kSaturdayBit;
    EXPECT_TRUE(trigger.IsDaySet(7));
    EXPECT_TRUE(trigger.IsDaySet(13));
    EXPECT_FALSE(trigger.IsDaySet(8));
    // ClearDay reports whether the day was set: 14 is Sunday and clears it, so the second call
    // with 0 finds nothing to clear.
    EXPECT_TRUE(trigger.ClearDay(14));
    EXPECT_FALSE(trigger.ClearDay(0));
    EXPECT_EQ(trigger.m_dwFlags, kSaturdayBit);
}

INSTANTIATE_TEST_SUITE_P(Zones, TimeTrigger, ::testing::Values(kNewYork, kBerlin), [](const auto& info) {
    // Compares pointers, which works because a copied Zone keeps the same `tz` pointer. The zone
    // names themselves cannot serve, as test names may not contain a slash.
    return info.param.tz == kNewYork.tz ? std::string("NewYork") : std::string("Berlin");
});
} // namespace
