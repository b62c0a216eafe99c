// The APU model the preview renders with. Until the sound tool's model is in
// the sfx package, the tool's own sources are compiled in.
#ifndef POLYCART_PREVIEW_APU_H_
#define POLYCART_PREVIEW_APU_H_

#if __has_include("sfx/apu.h")
#include "sfx/apu.h"
namespace polycart::preview::apu {
using sfx::RenderDPCM;
using sfx::RenderFrames;
}  // namespace polycart::preview::apu
#else
#include "../../tools/sfxtool/apu.h"
namespace polycart::preview::apu {
using sfxtool::RenderDPCM;
using sfxtool::RenderFrames;
}  // namespace polycart::preview::apu
#endif

#endif  // POLYCART_PREVIEW_APU_H_
