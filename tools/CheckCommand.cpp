/*
 * Implements the `check` subcommand, which parses a scenario file and prints a listing of its
 * sound tracks and timeline items without showing anything. runCheck reads the document inside a
 * block where a ParserLog collects the log lines, then copies the warnings and the last complaint
 * out before that block ends. Warnings and rejection reasons go to standard error, the listing to
 * standard output. The command adds itself to the shared list through a static object, so main
 * needs no mention of it.
 */
#include <cstdio>
#include <mutex>

#include "common/TavoLog.h"
#include "engine/platform/AndroidLog.h"

#include "Command.h"
#include "core/TavoCore.h"
#include "model/OutlineNode.h"
#include "model/ScenarioDataSource.h"

namespace {

const char* audioTypeName(int audioType) {
    if (audioType == AUDIO_TYPE_MUSIC) return "music";
    if (audioType == AUDIO_TYPE_VOICE) return "voice";
    return "effect";
}

// An OutlineNode is named by its kind whatever getType() returns; the type is consulted only when
// the cast yields null.
const char* itemTypeName(const BaseNode& node) {
    if (const auto* outline = dynamic_cast<const OutlineNode*>(&node)) return nodeKindName(outline->getKind());
    return node.getType() == NODE_TYPE_SCENE ? "scene" : "unknown";
}

// The parser's log lines, kept while a document is read: its warnings are shown
// and its last complaint is the reason a document was rejected.
class ParserLog {
public:
    ParserLog() {
        TavoLog::getInstance()->setLogLevel(TavoLog::LOG_DEBUG);
        engine::setLogToStderr(false);
        // The callback holds this object's address, which is why copying is deleted and the
        // destructor removes the callback before the members go away.
        engine::setLogCapture([this](int priority, const std::string&, const std::string& line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (priority == engine::LOG_PRIORITY_WARN) m_warnings.push_back(message(line));
            // The text test also catches parse errors logged at a lower priority. A warning
            // containing that text is both listed and kept as the complaint, and a later complaint
            // replaces an earlier one.
            if (priority == engine::LOG_PRIORITY_ERROR || line.find("parse json error") != std::string::npos) {
                m_lastComplaint = message(line);
            }
        });
    }
    ~ParserLog() {
        engine::setLogCapture(nullptr);
        engine::setLogToStderr(true);
        TavoLog::getInstance()->setLogLevel(TavoLog::LOG_ERROR);
    }
    ParserLog(const ParserLog&) = delete;
    ParserLog& operator=(const ParserLog&) = delete;

    // Returns a copy made under the lock, so the caller can keep it after the log is gone.
    std::vector<std::string> warnings() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_warnings;
    }
    std::string lastComplaint() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastComplaint;
    }

private:
    // "[date time] [file:function:line] LEVEL message\n" -> "message"
    static std::string message(const std::string& line) {
        // For "[d t] [f:g:7] WARN bad id\n" the inner find locates the first "] ", the outer one
        // the second, and the next space ends WARN, leaving "bad id" once the trailing newline is
        // trimmed.
        size_t start = line.find("] ", line.find("] ") + 2);
        start = start == std::string::npos ? 0 : line.find(' ', start + 2);
        std::string text = start == std::string::npos ? line : line.substr(start + 1);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return text;
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_warnings;
    std::string m_lastComplaint;
};

// Texts may span lines; the listing keeps one item per line.
std::string oneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

int runCheck(const std::vector<std::string>& args) {
    if (args.size() != 1) return commandError("check", EXIT_USAGE, "usage: tavo check SCENARIO.json");
    // Every item kind is a stand-in here: the document is read, nothing is shown.
    const OutlineKinds outlineKinds;
    ScenarioDataSource source(nullptr, nullptr, nullptr);
    int result = 0;
    std::vector<std::string> warnings;
    std::string complaint;
    {
        // Leaving this block restores logging to standard error before the command prints its own
        // messages.
        const ParserLog log;
        result = source.parseJsonData(args[0], "", false, false);
        warnings = log.warnings();
        complaint = log.lastComplaint();
    }
    for (const auto& warning : warnings) std::fprintf(stderr, "tavo check: warning: %s\n", warning.c_str());
    // Warnings are printed first, so they appear for a rejected document too.
    if (result != 0) return commandError("check", EXIT_FAILED, "rejected " + args[0] + ": " + complaint);

    std::printf("version: %s\n", source.getVersion().c_str());
    std::printf("design size: %d x %d\n", BaseNode::sBaseWidth.load(), BaseNode::sBaseHeight.load());
    std::printf("sound tracks: %zu\n", source.getAudioData().size());
    for (const auto& entry : source.getAudioData()) {
        // The cast is unchecked, so every audio entry must be an OutlineNode. A volume of 0.5
        // prints as 50.
        const auto& track = static_cast<const OutlineNode&>(*entry.second);
        // Printed from the float: a percentage near INT_MAX does not fit an int again.
        std::printf("  %-6s start %lld duration %lld volume %.0f source %s\n",
                    audioTypeName(track.getParams().audioType), track.getStartTime(), track.getDuration(),
                    static_cast<double>(track.getParams().volume) * 100.0, oneLine(track.getSource()).c_str());
    }
    const auto& items = source.getSpriteData();
    std::printf("timeline items: %zu\n", items.size());
    for (const auto& item : items) {
        std::printf("  %-9s id %d scene %d camera %d start %lld end %lld source %s\n", itemTypeName(*item),
                    item->getId(), item->getSceneId(), item->getCameraId(), item->getStartTime(),
                    item->getEndTime(), oneLine(item->getSource()).c_str());
    }
    std::printf("duration: %lld ms\n", TavoCore::durationOf(items));
    return EXIT_OK;
}

// Constructed during static initialization, before main looks up commands.
const TavoCommandRegistration kCheck({"check", "SCENARIO.json",
                                      "parse a scenario and list its sound tracks and timeline items", runCheck});

}  // namespace
