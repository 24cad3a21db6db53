/*
 * Exercises the byte ring that passes audio between threads: how much it holds, what it drops, how
 * it wraps, and when a read is refused. The small tests use a ring of size 8 so that positions and
 * dropped bytes can be followed by hand, partly through the captured log. The last test runs one
 * producer against one consumer and checks the order of the bytes.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "android/audio/CycleBuffer.h"
#include "support/TestSupport.h"

namespace {

std::vector<unsigned char> bytes(std::initializer_list<int> values) {
    std::vector<unsigned char> out;
    for (int v : values) out.push_back(static_cast<unsigned char>(v));
    return out;
}

}  // namespace

TEST(CCycleBuffer, SizeEightKeepsSevenAndDropsTheRest) {
    testsupport::LogCapture log;
    // One slot stays unused, so a full ring and an empty one differ in their positions. Size 8
    // therefore holds 7 bytes, and of ten written the first seven are kept and three dropped.
    CCycleBuffer ring(8);
    const auto ten = bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    ring.write(ten.data(), 10);
    EXPECT_TRUE(ring.isFull());
    EXPECT_EQ(ring.size(), 7);
    EXPECT_TRUE(log.contains("drop audio len:3"));

    log.clear();
    ring.write(ten.data(), 1);
    EXPECT_TRUE(log.contains("isFull:1"));
    EXPECT_EQ(ring.size(), 7);

    std::vector<unsigned char> out(7);
    ASSERT_EQ(ring.read(out.data(), 7), 7);
    EXPECT_EQ(out, bytes({0, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(ring.isEmpty());
}

TEST(CCycleBuffer, WrapAroundWriteAndRead) {
    struct Case {
        int writeLen;
        int kept;
        int dropped;
    } cases[] = {{3, 3, 0}, {4, 3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.writeLen);
        testsupport::LogCapture log;
        CCycleBuffer ring(8);
        // Positions: write 6, read 2 (free space 3).
        const auto six = bytes({10, 11, 12, 13, 14, 15});
        ring.write(six.data(), 6);
        std::vector<unsigned char> two(2);
        ASSERT_EQ(ring.read(two.data(), 2), 2);

        const auto more = bytes({20, 21, 22, 23});
        ring.write(more.data(), c.writeLen);
        EXPECT_TRUE(ring.isFull());
        EXPECT_EQ(log.contains("drop audio len:1"), c.dropped == 1);
        EXPECT_TRUE(log.contains("write rPos:2 wPos:1"));

        // The read crosses the end of the storage and keeps the order.
        std::vector<unsigned char> out(7);
        // Six bytes come from positions 2 to 7 and one from position 0: 20 and 21 sit at 6 and 7,
        // and 22 after the wrap.
        ASSERT_EQ(ring.read(out.data(), 7), 7);
        EXPECT_EQ(out, bytes({12, 13, 14, 15, 20, 21, 22}));
    }
}

TEST(CCycleBuffer, ReadNeedsTheWholeLength) {
    testsupport::LogCapture log;
    CCycleBuffer ring(8);
    std::vector<unsigned char> out(4);
    // An empty ring is refused before the lock is taken, as the missing lock message shows.
    EXPECT_EQ(ring.read(out.data(), 4), -1);  // empty
    EXPECT_TRUE(log.contains("] WARNING len:4 m_pBuf:"));
    EXPECT_FALSE(log.contains("read thread before lock"));
    const auto three = bytes({7, 8, 9});
    ring.write(three.data(), 3);
    // Three bytes are stored and four are asked for. The read fails as a whole and takes nothing,
    // so the later read of three still gets 7, 8, 9.
    EXPECT_EQ(ring.read(out.data(), 4), -1);
    EXPECT_TRUE(log.contains("] INFO read thread after lock"));
    // A length of zero gives -1, not 0, even with data waiting.
    EXPECT_EQ(ring.read(out.data(), 0), -1);
    ASSERT_EQ(ring.read(out.data(), 3), 3);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[2], 9);
}

TEST(CCycleBuffer, ResetEmpties) {
    CCycleBuffer ring(8);
    const auto three = bytes({1, 2, 3});
    ring.write(three.data(), 3);
    ring.reset();
    EXPECT_TRUE(ring.isEmpty());
    EXPECT_EQ(ring.size(), 0);
    // A ring without storage must accept a write, drop it all and still count as empty.
    CCycleBuffer none(0);
    none.write(three.data(), 3);
    EXPECT_TRUE(none.isEmpty());
}

TEST(CCycleBuffer, ProducerAndConsumerMoveTenMegabytesInOrder) {
    const int total = 10 * 1024 * 1024;
    CCycleBuffer ring(64 * 1024);
    std::thread producer([&] {
        std::vector<unsigned char> block(3000);
        int sent = 0;
        while (sent < total) {
            const int len = std::min<int>(static_cast<int>(block.size()), total - sent);
            // Only hand over what fits, so no byte is dropped.
            if (64 * 1024 - 1 - ring.size() < len) {
                std::this_thread::yield();
                continue;
            }
            // The pattern repeats every 251 bytes, which fits neither the 3000-byte blocks, the
            // 1024-byte reads nor the ring size, so a lost, doubled or shifted block shows up as a
            // mismatch.
            for (int i = 0; i < len; ++i) block[i] = static_cast<unsigned char>((sent + i) * 7 % 251);
            ring.write(block.data(), len);
            sent += len;
        }
    });
    std::vector<unsigned char> chunk(1024);
    int received = 0;
    bool inOrder = true;
    while (received < total) {
        const int len = std::min(1024, total - received);
        if (ring.read(chunk.data(), len) != len) {
            std::this_thread::yield();
            continue;
        }
        // After the first mismatch the comparing stops but the reading goes on. Leaving early
        // would let the ring fill, and the producer would never finish for join().
        for (int i = 0; i < len && inOrder; ++i) inOrder = chunk[i] == static_cast<unsigned char>((received + i) * 7 % 251);
        received += len;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(received, total);
    EXPECT_TRUE(ring.isEmpty());
}
