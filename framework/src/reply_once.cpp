#include <fw/invoke.h>

namespace fw {

ReplyOnce::~ReplyOnce() {
    // A call whose every responder went away unsettled still gets its one reply.
    if (!settled_.exchange(true, std::memory_order_acq_rel)) {
        deliver_(fail(kDroppedReply));
    }
}

bool ReplyOnce::settle(Reply reply) {
    if (settled_.exchange(true, std::memory_order_acq_rel)) {
        return false;
    }
    deliver_(std::move(reply));
    return true;
}

}  // namespace fw
