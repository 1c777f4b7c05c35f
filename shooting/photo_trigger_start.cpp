#include "shooting/photo_trigger_start.h"

#include "settings/profile.h"
#include "settings/settings_file.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <unistd.h>

namespace {

constexpr long long kNanosecondsPerSecond = 1'000'000'000;

long long nanoseconds(const timespec& t) {
    return t.tv_sec * kNanosecondsPerSecond + t.tv_nsec;
}

timespec now(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return t;
}

} // namespace

timespec ProcessStartTime() {
    // Field 22 of /proc/self/stat: clock ticks from boot to the fork. The
    // fields are counted after the command name, which may hold blanks.
    QFile stat(QStringLiteral("/proc/self/stat"));
    const QByteArray text = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    bool ok = false;
    const long long ticks = fields.size() > 19 ? fields[19].toLongLong(&ok) : 0;
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (!ok || perSecond <= 0)
        return now(CLOCK_REALTIME);
    // The boot on the wall clock: the two clocks read together.
    const long long boot = nanoseconds(now(CLOCK_REALTIME)) - nanoseconds(now(CLOCK_BOOTTIME));
    const long long start = boot + ticks * (kNanosecondsPerSecond / perSecond);
    return {time_t(start / kNanosecondsPerSecond), long(start % kNanosecondsPerSecond)};
}

bool IsTriggerMissing(const std::optional<QString>& value) {
    return !value || *value == QLatin1String("NULL");
}

void ClearStaleTrigger(const timespec& runStart) {
    // The change time, which no caller can set back, rather than the
    // modification time, which copying tools keep from the original.
    profile::writeStringIf(
        g_strSetIniPath, kTriggerSection, kTriggerKey, QStringLiteral("0"),
        [&](const profile::FileImage& image) {
            return image.exists &&
                   profile::valueIn(image, kTriggerSection, kTriggerKey) == QLatin1String("1") &&
                   nanoseconds(image.changed) < nanoseconds(runStart) - kFileClockSlackNs;
        },
        profile::Patience::WaitForWriters);
}

void WriteMissingTrigger() {
    profile::writeStringIf(
        g_strSetIniPath, kTriggerSection, kTriggerKey, QStringLiteral("0"),
        [](const profile::FileImage& image) {
            return IsTriggerMissing(profile::valueIn(image, kTriggerSection, kTriggerKey));
        },
        profile::Patience::WaitForWriters);
}
