/*
 * A loopback TCP server sends the first half of a generated clip and then holds the connection
 * open in silence, so a MediaReader fed from it runs out of data without seeing the connection
 * close. The test drains converted pictures until none has come for 300 ms, then times stop() and
 * looks in the log for the read thread's exit. The server works on its own thread, which the
 * atomic m_finish and a join tie to the object's lifetime.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "support/ClipFixture.h"
#include "player/MediaReader.h"
#include "support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// Serves the first part of a file to one client on the loopback address, then
// stalls (without closing) until told to finish or 10 s have passed.
class StallingServer {
public:
    StallingServer(std::string bytes, size_t servedBytes) : m_bytes(std::move(bytes)), m_served(servedBytes) {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The zeroed port lets the kernel pick a free one, which getsockname writes back into
        // address. On failure the constructor returns with m_port still 0 and no thread, and the
        // test's check on port() catches that.
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listener, 1) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~StallingServer() {
        // The flag must come before the join, or the destructor would sit out the 10 s stall. The
        // listener is closed after the join because serve() polls and accepts on it.
        m_finish = true;
        if (m_thread.joinable()) m_thread.join();
        close(m_listener);
    }
    int port() const { return m_port; }

private:
    void serve() {
        pollfd waiting{m_listener, POLLIN, 0};
        if (poll(&waiting, 1, 5'000) != 1) return;
        const int client = accept(m_listener, nullptr, nullptr);
        if (client < 0) return;
        for (size_t sent = 0; sent < m_served && !m_finish;) {
            // send may take fewer bytes than offered, hence the loop. MSG_NOSIGNAL turns a write
            // to a closed peer into an error return; otherwise SIGPIPE could end the whole test
            // process.
            const ssize_t n = send(client, m_bytes.data() + sent, m_served - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!m_finish && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        close(client);
    }

    std::string m_bytes;
    size_t m_served;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_finish{false};
    std::thread m_thread;
};

// A network source that stops sending: stop must not wait for it.
TEST(SlowSource, StopCutsShortABlockedRead) {
    testsupport::TempDir dir;
    clipfixture::ClipPlan plan;
    plan.frames = 200;
    const std::string path = dir.file("stream.mkv");
    ASSERT_TRUE(clipfixture::makeClip(path, plan));
    const std::string bytes = testsupport::readFile(path);
    StallingServer server(bytes, bytes.size() / 2);
    ASSERT_NE(server.port(), 0);

    testsupport::LogCapture log;
    MediaReader reader("tcp://127.0.0.1:" + std::to_string(server.port()));
    bool started = false;
    reader.start([&](int, int) { started = true; });
    ASSERT_TRUE(started);
    // Take pictures until the source runs dry, so the read thread sits in a read.
    int pictures = 0;
    auto lastPicture = Clock::now();
    while (Clock::now() - lastPicture < std::chrono::milliseconds(300)) {
        std::shared_ptr<WrapRgba> picture;
        if (reader.getConvertedFrame(picture)) {
            ++pictures;
            lastPicture = Clock::now();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_GT(pictures, 10);
    // All 200 pictures would mean the source never ran dry, and stop() would not be tested against
    // a blocked read.
    EXPECT_LT(pictures, 200);

    const auto begin = Clock::now();
    reader.stop();
    // The bound is far below the server's 10 s stall, so a stop that waited for the connection to
    // close would fail.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count(), 2'000);
    EXPECT_TRUE(log.contains("read thread exit"));
}

}  // namespace
