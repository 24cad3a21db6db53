// Frames per second of the engine on Mesa's software renderer with 1, 2 and all
// of the machine's llvmpipe threads (the argument of each benchmark). Mesa reads
// its thread count once per process, so each count runs in a child process of
// this program; the figures are the child's.
//   cmake --build build --target bench_engine && build/bench_engine
// BM_VideoFrame: a 960 x 540 scene of 20 sprites of 256 x 256 over a full-screen
// textured quad re-uploaded every frame (what the video layer does), with the
// whole frame read back (what recording does). BM_UploadAndReadBackOnly is the
// peer figure: the same upload and read-back with nothing else drawn.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Director.h"
#include "engine/platform/HeadlessGLView.h"
#include "engine/render/GLProgramCache.h"
#include "engine/render/Image.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

namespace {

// The view, the uploaded picture and the read-back share this size, so one RGBA frame is 960 * 540
// * 4 = 2,073,600 bytes in each direction.
constexpr int kWidth = 960;
constexpr int kHeight = 540;

// Positions are passed through untransformed, so the quad is given directly in clip coordinates
// and covers the viewport whatever the camera is.
const char* const kQuadVertex =
    "attribute vec4 a_position; attribute vec2 a_texCoord; varying vec2 vTexCoord; "
    "void main() { vTexCoord=a_texCoord.xy; gl_Position = a_position; }";
// u_texture is used here without a declaration, so the source relies on one being added when the
// program is built.
const char* const kQuadFragment =
    "precision mediump float; varying vec2 vTexCoord; "
    "void main() { gl_FragColor = texture2D(u_texture, vTexCoord); }";

// A layer that draws a full-viewport quad from a picture uploaded anew on every draw.
class UploadLayer : public engine::Layer {
public:
    // After autorelease the caller holds no reference of its own and must not release the layer;
    // adding it to a scene is what keeps it.
    static UploadLayer* create() {
        auto* layer = new UploadLayer();
        layer->init();
        layer->autorelease();
        return layer;
    }
    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t flags) override {
        engine::Layer::visit(renderer, parentTransform, flags);
        // Nothing is drawn during the visit. The command is queued and the renderer calls onDraw
        // later, so the layer has to stay alive until the frame is rendered.
        m_command.init(m_globalZOrder);
        m_command.func = [this] { onDraw(); };
        renderer->addCommand(m_command);
    }

private:
    // Makes GL objects, so a context must already be current; runFrames installs the view before
    // it creates the layer.
    UploadLayer() : m_picture(static_cast<size_t>(kWidth) * kHeight * 4) {
        for (size_t i = 0; i < m_picture.size(); ++i) m_picture[i] = static_cast<unsigned char>(i * 7);
        m_program = engine::GLProgram::createWithByteArrays(kQuadVertex, kQuadFragment);
        engine::GLProgramCache::getInstance()->addGLProgram(m_program, "VideoShader");
        glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        // The default minifying filter expects mipmaps, and this texture has none, so it would
        // count as incomplete and sample as black. OpenGL ES 2 also demands clamping to the edge
        // for sizes that aren't powers of two, such as 960 x 540.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    ~UploadLayer() override { glDeleteTextures(1, &m_texture); }

    void onDraw() {
        // Corners in strip order. The top left corner (-1, 1) gets texture coordinate (0, 0),
        // which puts the first row of the picture at the top. The arrays are static because GL
        // reads them through the bare pointers at the draw call.
        static const GLfloat kPositions[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        static const GLfloat kTexCoords[] = {0, 1, 1, 1, 0, 0, 1, 0};
        m_picture[m_frame++ % m_picture.size()] ^= 0xff;  // a fresh picture each frame
        m_program->use();
        m_program->setUniformsForBuiltins(engine::Mat4::identity());
        engine::GL::enableVertexAttribs(engine::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
        glVertexAttribPointer(engine::GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 8, kPositions);
        glVertexAttribPointer(engine::GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, 8, kTexCoords);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, m_picture.data());
        // The alpha bytes of the test picture are arbitrary, so with blending on the quad would
        // not be opaque.
        glDisable(GL_BLEND);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    std::vector<unsigned char> m_picture;
    engine::GLProgram* m_program = nullptr;  // owned by the program cache
    GLuint m_texture = 0;
    engine::CustomCommand m_command;
    size_t m_frame = 0;
};

const char* kChildVariable = "TAVO_BENCH_LP_CHILD";

// Runs this one benchmark in a child with LP_NUM_THREADS set; returns its frames per second (0 on failure).
double framesPerSecondInChild(const char* benchmarkName, int threads) {
    const std::string command = "LP_NUM_THREADS=" + std::to_string(threads) + " " + kChildVariable +
                                "=1 /proc/" + std::to_string(getpid()) + "/exe --benchmark_filter='^" +
                                benchmarkName + "/lp_threads:" + std::to_string(threads) +
                                "/' --benchmark_format=json 2>/dev/null";
    FILE* child = popen(command.c_str(), "r");
    if (!child) return 0;
    std::string output;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, child)) > 0) output.append(buffer, n);
    pclose(child);
    const size_t at = output.find("\"fps\": ");
    return at == std::string::npos ? 0 : std::atof(output.c_str() + at + 7);
}

void runFrames(benchmark::State& state, const char* benchmarkName, int spriteCount) {
    const int threads = static_cast<int>(state.range(0));
    if (!std::getenv(kChildVariable)) {
        const double fps = framesPerSecondInChild(benchmarkName, threads);
        for (auto _ : state) state.SetIterationTime(fps > 0 ? 1.0 / fps : 0);
        if (fps <= 0) state.SkipWithError("the child run failed");
        state.counters["fps"] = fps;
        state.counters["lp_threads"] = threads;
        return;
    }
    engine::Director* director = engine::Director::getInstance();
    engine::HeadlessGLView* view = engine::HeadlessGLView::create("bench", engine::Size(kWidth, kHeight));
    if (!view) {
        state.SkipWithError("no headless GL view");
        return;
    }
    director->setOpenGLView(view);
    view->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::NO_BORDER);
    director->setAnimationInterval(1.0 / 30);
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(UploadLayer::create());
    std::vector<engine::Sprite*> sprites;
    std::vector<unsigned char> pixels(256 * 256 * 4);
    for (int i = 0; i < spriteCount; ++i) {
        for (size_t p = 0; p < pixels.size(); ++p) pixels[p] = static_cast<unsigned char>(p * (i + 3));
        auto* image = new engine::Image();
        image->initWithRawData(pixels.data(), pixels.size(), 256, 256, 8);
        auto* texture = new engine::Texture2D();
        texture->initWithImage(image);
        image->release();
        engine::Sprite* sprite = engine::Sprite::createWithTexture(texture);
        texture->release();
        sprite->setPosition(static_cast<float>(60 + (i % 5) * 200), static_cast<float>(80 + (i / 5) * 120));
        scene->addChild(sprite);
        sprites.push_back(sprite);
    }
    director->runWithScene(scene);

    std::vector<unsigned char> frame(static_cast<size_t>(kWidth) * kHeight * 4);
    int step = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < sprites.size(); ++i)
            sprites[i]->setPosition(sprites[i]->getPosition().x, static_cast<float>(80 + (i / 5) * 120 + step % 20));
        ++step;
        director->stepFixedFrame();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["lp_threads"] = threads;
    director->purge();
}

void BM_VideoFrame(benchmark::State& state) { runFrames(state, "BM_VideoFrame", 20); }
void BM_UploadAndReadBackOnly(benchmark::State& state) { runFrames(state, "BM_UploadAndReadBackOnly", 0); }

}  // namespace

void llvmpipeThreadCounts(benchmark::internal::Benchmark* benchmark) {
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int threads : {1, 2, all}) {
        if (threads <= all && (threads != all || all > 2)) benchmark->Arg(threads);
    }
    benchmark->ArgName("lp_threads");
}

// In the parent each benchmark is one iteration timed by its child's frame time.
void configure(benchmark::internal::Benchmark* benchmark) {
    benchmark->Apply(llvmpipeThreadCounts)->Unit(benchmark::kMillisecond);
    if (std::getenv(kChildVariable)) {
        benchmark->UseRealTime();
    } else {
        benchmark->Iterations(1)->UseManualTime();
    }
}

BENCHMARK(BM_VideoFrame)->Apply(configure);
BENCHMARK(BM_UploadAndReadBackOnly)->Apply(configure);
