/*
 * Gives frames an adjustable look by way of a lookup table that is worked out when a setting
 * changes, not for each frame. set() checks and stores a value, then rebuildTable() derives table_
 * and monochrome_ from all the controls. apply() copies that state and the current blur under the
 * lock, then works on the pixels without it, so a slow frame does not hold up a change of
 * settings.
 */
#include "camera_look.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

namespace pixolancer {

namespace {

enum ControlId : std::uint32_t { Brightness = 1, Contrast, Monochrome, WhiteBalance };

enum Balance { Auto = 0, Daylight = 1, Tungsten = 2 };

// Blur peaks early, then fades: the lens hunting, then locking on.
constexpr auto kFocusRise = std::chrono::milliseconds(200);
constexpr auto kFocusSettle = std::chrono::milliseconds(800);

CameraControl integer(std::uint32_t id, const char* name, int low, int high, int standard) {
    CameraControl c;
    c.id = id;
    c.name = name;
    c.kind = CameraControl::Kind::Integer;
    c.minimum = low;
    c.maximum = high;
    c.defaultValue = c.value = standard;
    return c;
}

} // namespace

CameraLook::CameraLook() {
    controls_.push_back(integer(Brightness, "Brightness", -100, 100, 0));
    controls_.push_back(integer(Contrast, "Contrast", 0, 200, 100));
    CameraControl mono;
    mono.id = Monochrome;
    mono.name = "Monochrome";
    mono.kind = CameraControl::Kind::Boolean;
    mono.maximum = 1;
    controls_.push_back(mono);
    CameraControl balance;
    balance.id = WhiteBalance;
    balance.name = "White balance";
    balance.kind = CameraControl::Kind::Menu;
    balance.maximum = Tungsten;
    balance.menuItems = {{Auto, "Auto"}, {Daylight, "Daylight"}, {Tungsten, "Tungsten"}};
    controls_.push_back(balance);
}

std::vector<CameraControl> CameraLook::controls() const {
    std::lock_guard lock(mutex_);
    return controls_;
}

// Both ends of the range are allowed. An unknown id or a value outside the range changes nothing
// and returns false.
bool CameraLook::set(std::uint32_t id, int value) {
    std::lock_guard lock(mutex_);
    auto control = std::find_if(controls_.begin(), controls_.end(),
                                [id](const CameraControl& c) { return c.id == id; });
    if (control == controls_.end() || value < control->minimum || value > control->maximum)
        return false;
    control->value = value;
    rebuildTable();
    return true;
}

// The caller holds mutex_.
void CameraLook::rebuildTable() {
    int brightness = 0, contrast = 100, balance = Auto;
    for (const CameraControl& c : controls_) {
        if (c.id == Brightness)
            brightness = c.value;
        else if (c.id == Contrast)
            contrast = c.value;
        else if (c.id == WhiteBalance)
            balance = c.value;
        else if (c.id == Monochrome)
            monochrome_ = c.value != 0;
    }
    // An empty table tells apply() to skip the lookup, so neutral settings cost nothing.
    // Monochrome is not part of the table and was already set in the loop.
    if (brightness == 0 && contrast == 100 && balance == Auto) {
        table_.release();
        return;
    }
    // BGR gains: daylight a touch cool, tungsten warm.
    const cv::Vec3d tint = balance == Daylight   ? cv::Vec3d(1.05, 1.0, 0.95)
                           : balance == Tungsten ? cv::Vec3d(0.75, 0.93, 1.1)
                                                 : cv::Vec3d(1, 1, 1);
    // A new matrix each time: apply() may still be reading the old one outside the lock, since
    // copying a cv::Mat shares its pixels. Filling table_ in place would change a frame halfway
    // through.
    cv::Mat table(1, 256, CV_8UC3);
    for (int v = 0; v < 256; ++v) {
        // Contrast turns around mid-grey 128, then brightness shifts the result. With contrast 150
        // and brightness 10, v = 200 gives 72 * 1.5 + 128 + 10 = 246; the tungsten red gain makes
        // that 270.6, which saturates to 255.
        const double level = (v - 128) * contrast / 100.0 + 128 + brightness;
        for (int c = 0; c < 3; ++c)
            table.at<cv::Vec3b>(0, v)[c] = cv::saturate_cast<uchar>(level * tint[c]);
    }
    table_ = table;
}

void CameraLook::startFocus(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    focusStart_ = now;
    focusing_ = true;
}

// The caller holds mutex_. The result climbs from 0 to 1 in the first 200 ms and falls back to 0
// by 1000 ms: both 100 ms and 600 ms give 0.5. focusing_ stays set afterwards, and the last return
// covers that time.
double CameraLook::blurAt(Clock::time_point now) const {
    if (!focusing_ || now < focusStart_)
        return 0;
    const auto since = now - focusStart_;
    if (since < kFocusRise)
        return std::chrono::duration<double>(since) / kFocusRise;
    if (since < kFocusRise + kFocusSettle)
        return 1.0 - std::chrono::duration<double>(since - kFocusRise) / kFocusSettle;
    return 0;
}

void CameraLook::apply(cv::Mat& bgr, cv::Mat& scratch, Clock::time_point now) const {
    cv::Mat table;
    bool monochrome = false;
    double blur = 0;
    {
        std::lock_guard lock(mutex_);
        table = table_;
        monochrome = monochrome_;
        blur = blurAt(now);
    }
    if (!table.empty())
        cv::LUT(bgr, table, bgr);
    // Done after the table, so a white balance tint alters the grey levels but leaves no colour
    // behind.
    if (monochrome) {
        cv::cvtColor(bgr, scratch, cv::COLOR_BGR2GRAY);
        cv::cvtColor(scratch, bgr, cv::COLOR_GRAY2BGR);
    }
    // Blur too slight to notice is skipped, which spares two resizes. At blur 0.5 the factor is 1
    // / 6.5, so a 1280x720 frame shrinks to 196x110 and is stretched back; the lower limit of 1
    // keeps tiny frames from shrinking to nothing.
    if (blur > 0.02) {
        // Shrinking and stretching back blurs at any size for the price of a copy.
        const double factor = 1.0 / (1.0 + blur * 11.0);
        const cv::Size small(std::max(1, static_cast<int>(bgr.cols * factor)),
                             std::max(1, static_cast<int>(bgr.rows * factor)));
        cv::resize(bgr, scratch, small, 0, 0, cv::INTER_AREA);
        cv::resize(scratch, bgr, bgr.size(), 0, 0, cv::INTER_LINEAR);
    }
}

} // namespace pixolancer
