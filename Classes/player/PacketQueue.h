#pragma once

#include <condition_variable>
#include <mutex>

extern "C" {
#include <libavcodec/packet.h>
}

// One queued packet; allocated with av_malloc, it owns the packet's references.
struct PacketNode {
    AVPacket pkt;
    PacketNode* next;
    int serial;  // the queue's serial when the packet was put
};

// Demuxed packets in arrival order, from the read thread to the decode thread.
// Every field is guarded by mutex; use the packet_queue_* functions.
struct PacketQueue {
    PacketNode* first_pkt = nullptr;
    PacketNode* last_pkt = nullptr;
    int nb_packets = 0;
    int abort_request = 1;
    // Raised by every flush, so a consumer can tell packets queued after a seek
    // from those it took before.
    int serial = 0;
    std::mutex mutex;
    std::condition_variable cond;
};

int packet_queue_init(PacketQueue* q);
void packet_queue_start(PacketQueue* q);
// Takes over pkt's references (pkt is left blank); on failure releases them and returns -1.
// A packet without data is an end-of-stream marker.
int packet_queue_put(PacketQueue* q, AVPacket* pkt);
// 1 with a packet moved into pkt, 0 when empty and block is 0, -1 when aborted.
// serial, when not null, receives the serial the packet was queued under.
int packet_queue_get(PacketQueue* q, AVPacket* pkt, int block, int* serial);
void packet_queue_flush(PacketQueue* q);
void packet_queue_abort(PacketQueue* q);
void packet_queue_destroy(PacketQueue* q);

int packet_queue_size(PacketQueue* q);
bool packet_queue_aborted(PacketQueue* q);
int packet_queue_serial(PacketQueue* q);
