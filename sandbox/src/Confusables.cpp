/*
 * Wraps ICU's spoof checker for two tests on names: a skeleton for comparing lookalikes and a
 * check for mixed scripts. Each public function keeps its own checker, set up once by open for
 * that one test, and turns ICU failures into std::runtime_error.
 */
#include "Confusables.h"

#include <unicode/uspoof.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace sandbox {

namespace {
struct Closer
{
    void operator()(USpoofChecker* sc) const { uspoof_close(sc); }
};
using Checker = std::unique_ptr<USpoofChecker, Closer>;

Checker open(int32_t checks)
{
    UErrorCode status = U_ZERO_ERROR;
    Checker sc(uspoof_open(&status));
    if (U_FAILURE(status))
        throw std::runtime_error("ICU spoof checker unavailable");
    // A failure here is left in status and caught by the check below, since setRestrictionLevel
    // reports none.
    uspoof_setChecks(sc.get(), checks, &status);
    if (checks & USPOOF_RESTRICTION_LEVEL)
        uspoof_setRestrictionLevel(sc.get(), USPOOF_HIGHLY_RESTRICTIVE);
    if (U_FAILURE(status))
        throw std::runtime_error("ICU spoof checker refused its settings");
    return sc;
}

const UChar* utf16(const QString& s) { return reinterpret_cast<const UChar*>(s.utf16()); }
} // namespace

QString confusableSkeleton(const QString& name)
{
    // Built on the first call and reused; if open throws, the next call tries again.
    static const Checker sc = open(USPOOF_CONFUSABLE);
    const QString& text = name;
    UErrorCode status = U_ZERO_ERROR;
    // This pass has no output buffer and only measures, so a buffer overflow status is the
    // expected result, not an error.
    const int32_t length
        = uspoof_getSkeleton(sc.get(), 0, utf16(text), int32_t(text.size()), nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        throw std::runtime_error("ICU could not compute a skeleton");
    // One extra unit leaves room for ICU's terminating zero, which the returned string leaves out.
    std::vector<UChar> out(size_t(length) + 1);
    status = U_ZERO_ERROR;
    uspoof_getSkeleton(
        sc.get(), 0, utf16(text), int32_t(text.size()), out.data(), int32_t(out.size()), &status);
    if (U_FAILURE(status))
        throw std::runtime_error("ICU could not compute a skeleton");
    return QString(reinterpret_cast<const QChar*>(out.data()), length);
}

bool mixesScripts(const QString& name)
{
    static const Checker sc = open(USPOOF_RESTRICTION_LEVEL);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t result
        = uspoof_check2(sc.get(), utf16(name), int32_t(name.size()), nullptr, &status);
    if (U_FAILURE(status))
        throw std::runtime_error("ICU could not check a name");
    return (result & USPOOF_RESTRICTION_LEVEL) != 0;
}

} // namespace sandbox
