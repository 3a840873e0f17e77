#include "insn_counter.h"

#include <stdexcept>

namespace bench {

InsnCounter::InsnCounter(Core& core, uint32_t lo, uint32_t hi) {
    uc_hook h;
    uc_err e = uc_hook_add(core.uc(), &h, UC_HOOK_CODE, reinterpret_cast<void*>(tick), this, lo, hi - 1);
    if (e != UC_ERR_OK) throw std::runtime_error(std::string("count hook: ") + uc_strerror(e));
}

}  // namespace bench
