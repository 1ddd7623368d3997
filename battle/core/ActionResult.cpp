#include "battle/core/ActionResult.h"

int32_t ActionResult_HitMarkEffect(const ACTIONRESULTBASE& result) {
    if (result.kind == ACTIONRESULT_MISS) return 80;
    if (result.kind != ACTIONRESULT_AMOUNT) return 0;
    switch (result.displayMode) {
    case 0:
    case 1:
        return 76;
    case 2:
        return 77;
    case 3:
        return 78;
    case 4:
        return 79;
    default:
        return 0;
    }
}
