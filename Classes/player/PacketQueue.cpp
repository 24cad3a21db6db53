/*
 * Passes packets between two threads through a singly linked list, moving references instead of
 * copying data. put appends at the tail and wakes the consumer, get unlinks the head or sleeps,
 * and an abort turns both away until packet_queue_start. The functions declared in the header lock
 * the mutex themselves, so none may be called with it held.
 */
#include "player/PacketQueue.h"

extern "C" {
#include <libavutil/mem.h>
}

#include "common/TavoLog.h"

namespace {

// Caller holds q->mutex.
void releaseAllLocked(PacketQueue* q) {
    PacketNode* node = q->first_pkt;
    while (node) {
        // Read before av_freep, which frees the node and nulls the pointer.
        PacketNode* next = node->next;
        av_packet_unref(&node->pkt);
        av_freep(&node);
        node = next;
    }
    q->first_pkt = nullptr;
    q->last_pkt = nullptr;
    q->nb_packets = 0;
}

}  // namespace

// The list must already be empty, since its nodes are forgotten, not freed. The serial is kept and
// goes on rising across restarts.
int packet_queue_init(PacketQueue* q) {
    std::lock_guard<std::mutex> lock(q->mutex);
    q->first_pkt = nullptr;
    q->last_pkt = nullptr;
    q->nb_packets = 0;
    q->abort_request = 1;
    return 0;
}

void packet_queue_start(PacketQueue* q) {
    std::lock_guard<std::mutex> lock(q->mutex);
    q->abort_request = 0;
}

int packet_queue_put(PacketQueue* q, AVPacket* pkt) {
    std::lock_guard<std::mutex> lock(q->mutex);
    // An aborted queue and a failed allocation share the failure path below.
    auto* node = q->abort_request ? nullptr : static_cast<PacketNode*>(av_mallocz(sizeof(PacketNode)));
    if (!node) {
        av_packet_unref(pkt);
        return -1;
    }
    av_packet_move_ref(&node->pkt, pkt);
    node->next = nullptr;
    node->serial = q->serial;
    if (q->last_pkt)
        q->last_pkt->next = node;
    else
        q->first_pkt = node;
    q->last_pkt = node;
    q->nb_packets++;
    q->cond.notify_one();
    return 0;
}

int packet_queue_get(PacketQueue* q, AVPacket* pkt, int block, int* serial) {
    std::unique_lock<std::mutex> lock(q->mutex);
    for (;;) {
        if (q->abort_request) return -1;
        if (PacketNode* node = q->first_pkt) {
            q->first_pkt = node->next;
            // Otherwise the next put would link its node behind a freed one.
            if (!q->first_pkt) q->last_pkt = nullptr;
            q->nb_packets--;
            av_packet_move_ref(pkt, &node->pkt);
            if (serial) *serial = node->serial;
            av_free(node);
            return 1;
        }
        if (!block) return 0;
        LOGD("get queue wait");
        // Releases the mutex while asleep; the loop then checks abort and list again, which also
        // covers spurious wakeups.
        q->cond.wait(lock);
        LOGD("after wait");
    }
}

void packet_queue_flush(PacketQueue* q) {
    std::lock_guard<std::mutex> lock(q->mutex);
    releaseAllLocked(q);
    q->serial++;
}

void packet_queue_abort(PacketQueue* q) {
    std::lock_guard<std::mutex> lock(q->mutex);
    q->abort_request = 1;
    q->cond.notify_one();
}

void packet_queue_destroy(PacketQueue* q) { packet_queue_flush(q); }

int packet_queue_size(PacketQueue* q) {
    std::lock_guard<std::mutex> lock(q->mutex);
    return q->nb_packets;
}

bool packet_queue_aborted(PacketQueue* q) {
    std::lock_guard<std::mutex> lock(q->mutex);
    return q->abort_request != 0;
}

int packet_queue_serial(PacketQueue* q) {
    std::lock_guard<std::mutex> lock(q->mutex);
    return q->serial;
}
