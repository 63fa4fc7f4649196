#include "MacAppearance.h"

#import <AppKit/AppKit.h>

namespace verdanix::host {

void useDarkAppAppearance()
{
    [NSApp setAppearance:[NSAppearance appearanceNamed:NSAppearanceNameDarkAqua]];
}

} // namespace verdanix::host
