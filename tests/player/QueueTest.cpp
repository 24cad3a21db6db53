/*
 * Checks two queues: PacketQueue, a set of functions over FFmpeg packets, and the VideoSafeQueue
 * template. The packet tests share a fixture that sets up a fresh queue for each test and destroys
 * it afterwards, and a put is refused until packet_queue_start has run. Where a get must block, a
 * second thread makes the call, and the main thread waits for the log line "get queue wait" before
 * it acts, so the outcome does not rest on a guessed sleep. The VideoSafeQueue tests measure waits
 * on a steady clock and leave margins around the expected times.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/base/FfmpegPtr.h"
#include "player/PacketQueue.h"
#include "player/VideoSafeQueue.h"
#include "support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// The cast drops fractions, so 99.9 ms reads as 99. The lower bounds in the tests sit a few ms
// under the nominal wait for that reason.
long long elapsedMs(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// The caller owns the result and must free it. Only size and pts are set on purpose, so the tests
// recognise packets by these and not by their payload.
AVPacket* packetOfSize(int size, int64_t pts) {
    AVPacket* packet = av_packet_alloc();
    av_new_packet(packet, size);
    packet->pts = pts;
    return packet;
}

struct PacketQueueFixture : ::testing::Test {
    PacketQueueFixture() { packet_queue_init(&queue); }
    ~PacketQueueFixture() override { packet_queue_destroy(&queue); }
    PacketQueue queue;
    // Reused for successive gets, so a test drops the payload with av_packet_unref before the next
    // one.
    engine::AVPacketPtr out{av_packet_alloc()};
};

TEST_F(PacketQueueFixture, RefusesPacketsUntilStartedThenKeepsArrivalOrder) {
    engine::AVPacketPtr refused(packetOfSize(10, 1));
    EXPECT_EQ(packet_queue_put(&queue, refused.get()), -1);
    EXPECT_EQ(refused->data, nullptr);  // references released
    // A queue that was not started gives -1, which differs from the 0 of a running but empty queue
    // at the end of this test.
    EXPECT_EQ(packet_queue_get(&queue, out.get(), 0, nullptr), -1);

    packet_queue_start(&queue);
    for (int pts = 0; pts < 3; ++pts) {
        engine::AVPacketPtr packet(packetOfSize(10 + pts, pts));
        ASSERT_EQ(packet_queue_put(&queue, packet.get()), 0);
    }
    EXPECT_EQ(packet_queue_size(&queue), 3);
    for (int pts = 0; pts < 3; ++pts) {
        ASSERT_EQ(packet_queue_get(&queue, out.get(), 0, nullptr), 1);
        EXPECT_EQ(out->pts, pts);
        EXPECT_EQ(out->size, 10 + pts);
        av_packet_unref(out.get());
    }
    EXPECT_EQ(packet_queue_get(&queue, out.get(), 0, nullptr), 0);
}

TEST_F(PacketQueueFixture, FlushDropsPacketsAndStartsANewSerial) {
    packet_queue_start(&queue);
    engine::AVPacketPtr before(packetOfSize(8, 1));
    packet_queue_put(&queue, before.get());
    const int firstSerial = packet_queue_serial(&queue);
    packet_queue_flush(&queue);
    EXPECT_EQ(packet_queue_size(&queue), 0);
    engine::AVPacketPtr after(packetOfSize(8, 2));
    packet_queue_put(&queue, after.get());
    int serial = -1;
    ASSERT_EQ(packet_queue_get(&queue, out.get(), 0, &serial), 1);
    EXPECT_EQ(out->pts, 2);
    // The serial tells packets from before and after a flush apart: if the first was stored under
    // serial n, this one must carry n + 1.
    EXPECT_EQ(serial, firstSerial + 1);
    av_packet_unref(out.get());
}

TEST_F(PacketQueueFixture, AbortWakesABlockedGet) {
    // Must exist before the consumer starts, or the line awaited below could be logged unseen and
    // the loop would not end.
    testsupport::LogCapture log;
    packet_queue_start(&queue);
    int result = 0;
    std::thread consumer([&] { result = packet_queue_get(&queue, out.get(), 1, nullptr); });
    while (!log.contains("get queue wait")) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    packet_queue_abort(&queue);
    // result is a plain int written by the consumer, so it may be read only after the join.
    consumer.join();
    EXPECT_EQ(result, -1);
}

TEST_F(PacketQueueFixture, BlockedGetReturnsThePutPacket) {
    testsupport::LogCapture log;
    packet_queue_start(&queue);
    int result = 0;
    std::thread consumer([&] { result = packet_queue_get(&queue, out.get(), 1, nullptr); });
    while (!log.contains("get queue wait")) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    engine::AVPacketPtr packet(packetOfSize(4, 7));
    packet_queue_put(&queue, packet.get());
    consumer.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out->pts, 7);
    av_packet_unref(out.get());
}

TEST(VideoSafeQueue, InsertIntoAFullQueueTimesOutAfterAbout100Ms) {
    VideoSafeQueue<int> queue(2);
    ASSERT_TRUE(queue.insertElem(1));
    ASSERT_TRUE(queue.insertElem(2));
    const auto begin = Clock::now();
    EXPECT_FALSE(queue.insertElem(3));
    const long long waited = elapsedMs(begin);
    // The lower bound shows that the insert really waited; the loose upper bound leaves room for a
    // busy machine.
    EXPECT_GE(waited, 95);
    EXPECT_LT(waited, 1000);
    int out = 0;
    ASSERT_TRUE(queue.getElem(out));
    EXPECT_EQ(out, 1);  // nothing already queued was dropped
    ASSERT_TRUE(queue.getElem(out));
    EXPECT_EQ(out, 2);
    EXPECT_EQ(queue.size(), 0);
}

TEST(VideoSafeQueue, InsertSucceedsAsSoonAsASlotFrees) {
    VideoSafeQueue<int> queue(1);
    ASSERT_TRUE(queue.insertElem(1));
    std::thread taker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        int out = 0;
        queue.getElem(out);
    });
    const auto begin = Clock::now();
    EXPECT_TRUE(queue.insertElem(2));
    // The slot frees after about 30 ms. An insert that slept through its full wait of about 100 ms
    // would miss this bound.
    EXPECT_LT(elapsedMs(begin), 95);
    taker.join();
    int out = 0;
    ASSERT_TRUE(queue.getElem(out));
    EXPECT_EQ(out, 2);
}

TEST(VideoSafeQueue, GetOnEmptyLeavesTheOutputUntouched) {
    VideoSafeQueue<std::shared_ptr<int>> queue(3);
    auto held = std::make_shared<int>(42);
    std::shared_ptr<int> out = held;
    EXPECT_FALSE(queue.getElem(out));
    EXPECT_EQ(out, held);
}

TEST(VideoSafeQueue, CleanEmptiesAndLogsEachElement) {
    testsupport::LogCapture log;
    VideoSafeQueue<int> empty(3);
    empty.clean();
    EXPECT_EQ(log.count("clean queue"), 1u);
    EXPECT_EQ(log.count("pop data"), 0u);

    VideoSafeQueue<int> queue(3);
    queue.insertElem(1);
    queue.insertElem(2);
    queue.clean();
    // The log still covers both queues; the empty one added no "pop data" line, so both lines come
    // from this one.
    EXPECT_EQ(log.count("pop data"), 2u);
    int out = -1;
    EXPECT_FALSE(queue.getElem(out));
    EXPECT_EQ(out, -1);
    EXPECT_TRUE(queue.insertElem(3));
}

TEST(VideoSafeQueue, WaitElemReturnsAnArrivingElementBeforeItsBound) {
    VideoSafeQueue<int> queue(3);
    std::thread producer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        queue.insertElem(5);
    });
    int out = 0;
    EXPECT_TRUE(queue.waitElem(out, 2000));
    EXPECT_EQ(out, 5);
    producer.join();
    // The queue is empty again here, so the second wait has to run to its 20 ms bound and fail.
    const auto begin = Clock::now();
    EXPECT_FALSE(queue.waitElem(out, 20));
    EXPECT_GE(elapsedMs(begin), 15);
}

}  // namespace
