/*
 * Loads the image, maps its segment at the link address plus an optional second copy, and hooks
 * every application function entry. image is declared first, so it is loaded before the stack
 * watch's bounds are computed from it.
 */
#include "bench.h"

namespace bench {

namespace {
// End of the span covering both copies: with no copy (0) it is the segment's own end.
uint32_t code_end(const ElfImage& img, uint32_t extra) {
    uint32_t end = img.segment().vaddr + static_cast<uint32_t>(img.segment().bytes.size());
    if (extra) end = std::max(end, extra + static_cast<uint32_t>(img.segment().bytes.size()));
    return end;
}
uint32_t code_begin(const ElfImage& img, uint32_t extra) {
    return extra ? std::min(img.segment().vaddr, extra) : img.segment().vaddr;
}
}  // namespace

Bench::Bench(const std::string& elf, uint32_t extra_copy_at)
    : image(ElfImage::load(elf)),
      regs(core),
      hooks(core, image, regs),
      stack(core, code_begin(image, extra_copy_at), code_end(image, extra_copy_at)) {
    core.map_code(image.segment().bytes, image.segment().vaddr);
    if (extra_copy_at) core.map_code(image.segment().bytes, extra_copy_at);
    hooks.watch_all_functions();
}

}  // namespace bench
