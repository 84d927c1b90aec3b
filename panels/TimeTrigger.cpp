#include "panels/TimeTrigger.h"

#include "drivers/ExportWriter.h"
#include "platform/ResString.h"

#include <QDate>
#include <ctime>
#include <optional>
#include <random>

IMPLEMENT_SERIAL(CTimeTrigger, CObject, kCurrentSchema)

namespace
{
constexpr UINT IDS_NOT_DEFINED = 2204;
constexpr qint64 kSecondsFrom1601To1970 = 11644473600LL;
constexpr int kSearchEndDay = 15;

int ClockSeededRandom()
{
    static std::minstd_rand generator(unsigned(std::time(nullptr)));
    return std::uniform_int_distribution<int>(0, 32767)(generator);
}

CTimeTrigger::RandomSource g_pfnRandom = &ClockSeededRandom;

DWORD DayBit(int day)
{
    return 64u >> (((day % 7) + 7) % 7);
}

bool LocalFields(qint64 t, std::tm& out)
{
    const std::time_t time = t;
    return localtime_r(&time, &out) != nullptr;
}

bool ShowsDateAndTime(const std::tm& fields, const QDate& date, const std::tm& timeOfDay)
{
    return fields.tm_year + 1900 == date.year() && fields.tm_mon + 1 == date.month() && fields.tm_mday == date.day() &&
           fields.tm_hour == timeOfDay.tm_hour && fields.tm_min == timeOfDay.tm_min &&
           fields.tm_sec == timeOfDay.tm_sec;
}

// The moment at which the local clock shows that date and time of day, by the system's time-zone rules.
// A time shown twice (clocks put back) gives the first of the two moments, so a trigger fires once that
// day. A time the clocks skip (put forward) is read with the offset from before the change, so it lands
// as far after the change as it lay after its start: never earlier than asked. None when the system cannot
// convert it.
std::optional<qint64> LocalMoment(const QDate& date, const std::tm& timeOfDay)
{
    std::optional<qint64> shown;
    std::optional<qint64> skipped;
    for (const int isDst : {0, 1}) {
        std::tm fields{};
        fields.tm_year = date.year() - 1900;
        fields.tm_mon = date.month() - 1;
        fields.tm_mday = date.day();
        fields.tm_hour = timeOfDay.tm_hour;
        fields.tm_min = timeOfDay.tm_min;
        fields.tm_sec = timeOfDay.tm_sec;
        fields.tm_isdst = isDst;
        const qint64 moment = std::mktime(&fields);
        std::tm back{};
        if (!LocalFields(moment, back))
            continue;
        if (ShowsDateAndTime(back, date, timeOfDay))
            shown = shown ? std::min(*shown, moment) : moment;
        else
            skipped = skipped ? std::max(*skipped, moment) : moment;
    }
    if (shown)
        return *shown;
    return skipped;
}
} // namespace

void CTimeTrigger::SetRandomSource(RandomSource source)
{
    g_pfnRandom = source ? source : &ClockSeededRandom;
}

BOOL CTimeTrigger::IsDaySet(int day) const
{
    return (m_dwFlags & DayBit(day)) != 0;
}

BOOL CTimeTrigger::ClearDay(int day)
{
    const BOOL wasSet = IsDaySet(day);
    m_dwFlags &= ~DayBit(day);
    return wasSet;
}

BOOL CTimeTrigger::Enable(BOOL bEnable)
{
    if (!bEnable) {
        m_dwFlags &= ~TT_ENABLED;
    } else if (IsDefined() && !IsArmed()) {
        m_dwFlags |= TT_ENABLED;
        ComputeNextFire(1);
    }
    return IsArmed();
}

BOOL CTimeTrigger::ComputeNextFire(BOOL bRestart)
{
    return ComputeNextFire(bRestart, std::time(nullptr));
}

BOOL CTimeTrigger::ComputeNextFire(BOOL bRestart, qint64 now)
{
    if (!IsArmed())
        return 0;
    std::tm timeOfDay{};
    // A stored time no local clock shows can never fire: the trigger stays, disarmed, for the user to mend.
    if (!LocalFields(m_tTimeOfDay, timeOfDay)) {
        m_dwFlags &= ~TT_ENABLED;
        m_tNextFire = 0;
        m_tRandomFire = 0;
        return 0;
    }
    m_tRandomFire = 0;
    if (bRestart)
        m_tNextFire = 0;
    std::tm fired{};
    if ((m_dwFlags & TT_ONE_WEEK) && m_tNextFire != 0 && LocalFields(m_tNextFire, fired))
        ClearDay(fired.tm_wday);
    std::tm today{};
    // A clock that is no local time, or lies before 1970, finds nothing and ends no week.
    if (!LocalFields(now, today) || today.tm_year + 1900 < 1970)
        return 0;
    if (FindDay(today, timeOfDay, now)) {
        ApplyRandomOffset();
        return 1;
    }
    if (m_dwFlags & TT_ONE_WEEK) {
        m_dwFlags &= ~TT_ENABLED;
        return 1;
    }
    return 0;
}

// Looks at today and the following days until the weekday counter reaches 15, so that every weekday is
// seen at least once after today. Each day's candidate is made from its calendar date, not by adding a
// day's seconds, so that daylight-saving changes keep the local time of day.
bool CTimeTrigger::FindDay(const std::tm& today, const std::tm& timeOfDay, qint64 now)
{
    const QDate date(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
    for (int day = today.tm_wday, offset = 0; day < kSearchEndDay; ++day, ++offset) {
        if (!IsDaySet(day))
            continue;
        const std::optional<qint64> candidate = LocalMoment(date.addDays(offset), timeOfDay);
        // Today's time must still lie ahead; after a fire the next time must be later than that fire.
        if (candidate && *candidate > m_tNextFire && (offset > 0 || *candidate > now)) {
            m_tNextFire = *candidate;
            return true;
        }
    }
    return false;
}

void CTimeTrigger::ApplyRandomOffset()
{
    if (!(m_dwFlags & TT_RANDOM))
        return;
    const int r = g_pfnRandom();
    // Up to 2047 s later, or 2048 to 4095 s earlier.
    const qint64 offset = r <= 16383 ? r / 8 : -(r / 8);
    m_tRandomFire = m_tNextFire + offset;
}

BOOL CTimeTrigger::GetFireTime(qint64& out) const
{
    if (!IsArmed() || m_tNextFire == 0)
        return 0;
    out = m_tRandomFire != 0 ? m_tRandomFire : m_tNextFire;
    return 1;
}

BOOL CTimeTrigger::GetFireFileTime(FILETIME* out) const
{
    qint64 fire = 0;
    if (!GetFireTime(fire))
        return 0;
    const quint64 intervals = quint64(fire + kSecondsFrom1601To1970) * 10000000ULL;
    out->dwLowDateTime = DWORD(intervals);
    out->dwHighDateTime = DWORD(intervals >> 32);
    return 1;
}

void CTimeTrigger::Reset()
{
    m_tNextFire = 0;
    m_tRandomFire = 0;
    m_dwFlags = 0;
    m_tTimeOfDay = 0;
}

void CTimeTrigger::FormatSummary(QString& out) const
{
    if (!IsDefined()) {
        out = LoadResString(IDS_NOT_DEFINED);
        return;
    }
    out = QLatin1String(IsArmed() ? "*\t" : " \t");
    if (std::tm time{}; LocalFields(m_tTimeOfDay, time)) {
        const int hour12 = time.tm_hour % 12 == 0 ? 12 : time.tm_hour % 12;
        out += QString::asprintf("%02d:%02d:%02d %s\t", hour12, time.tm_min, time.tm_sec,
                                 time.tm_hour < 12 ? "AM" : "PM");
    } else {
        out += QLatin1String("--:--:-- --\t"); // a time no local clock shows
    }
    out += QLatin1String(m_dwFlags & TT_RANDOM ? "-R\t" : "--\t");
    out += QLatin1String(m_dwFlags & TT_ONE_WEEK ? "-1\t" : "--\t");
    const char letters[] = "SMTWRFS";
    for (int day = 0; day < 7; ++day) {
        if (day > 0)
            out += QLatin1Char('\t');
        out += QLatin1Char(IsDaySet(day) ? letters[day] : '.');
    }
}

void CTimeTrigger::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        ar << m_tTimeOfDay << m_dwFlags;
    else
        ar >> m_tTimeOfDay >> m_dwFlags;
}

void CTimeTrigger::Export(IExportWriter& ex) const
{
    if (!ex.IsStoring())
        return;
    ex.WriteInt64(m_tTimeOfDay);
    ex.WriteDword(m_dwFlags);
}
