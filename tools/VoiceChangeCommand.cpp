// tavo voice-change: pitch and tempo of WAV voice lines, written beside each input.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "AudioInput.h"
#include "Command.h"
#include "OutputFile.h"
#include "android/audio/AudioTranscode.h"
#include "common/TempName.h"

namespace {

// Changes pitch and tempo of WAV files through AudioTranscode, as one subcommand of the tool. The
// run function parses the options, then checks every input and target before it touches the disk.
// Each Job then makes a scratch folder holding a link to its input, and the links form the
// transcoder's queue. Outcomes come back through a callback into a global vector, which is read
// only after join() and matched to the jobs by position. Successful jobs rename their results into
// place, and the Job destructors remove the scratch folders on every return path.
const char* kName = "voice-change";
// The scratch folder made beside the input: "<host>-<pid>-<random>" follows.
const char* const kScratchPrefix = ".tavo-";

struct ChangeResult {
    bool success;
    long long durationMs;
    std::string input;
};
std::vector<ChangeResult> gChangeResults;  // filled on the transcoder's thread, read after it is joined

// Appends in the order of the calls and takes no lock, so nothing else may touch the vector until
// join() has returned.
void collectChange(bool success, long long durationMs, std::string& input) {
    gChangeResults.push_back({success, durationMs, input});
}

// Keeps the trailing slash so that a name can be appended directly: "voices/take.wav" gives
// "voices/".
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One input and where its results go. The transcoder writes beside the file it is given,
// so it is given a link to the input in a private folder beside the input; the finished
// results are then renamed over their targets, and a failure leaves the targets as they were.
class Job {
public:
    // The targets are derived from m_input, not from the parameter, which has already been moved
    // from.
    explicit Job(std::string input) : m_input(std::move(input)) {
        m_mp3Target = AudioTranscode::changedMp3Path(m_input);
        m_wavTarget = AudioTranscode::wavTwinPath(m_mp3Target);
    }
    // Unlinking the link leaves the input itself alone. After a commit the results have been
    // renamed away, so their unlink calls find nothing and the errors are ignored. The files must
    // go first because rmdir() removes only an empty folder.
    ~Job() {
        if (m_scratch.empty()) return;
        for (const auto& path : {m_link, AudioTranscode::changedMp3Path(m_link),
                                 AudioTranscode::wavTwinPath(AudioTranscode::changedMp3Path(m_link))})
            ::unlink(path.c_str());
        ::rmdir(m_scratch.c_str());
    }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    Job(Job&&) = default;

    const std::string& input() const { return m_input; }
    std::vector<std::string> targets() const { return {m_mp3Target, m_wavTarget}; }

    // Checks the targets first, then creates the folder and the link. Must succeed before
    // linkedInput() or commit() is used; on failure the destructor clears whatever was made.
    bool prepare(std::string& error) {
        for (const auto& target : targets()) {
            struct stat info {};
            // A missing target is the normal case, so ENOENT passes; other errors stop the job
            // before any audio work is done.
            if (::stat(target.c_str(), &info) == 0) {
                if (!S_ISREG(info.st_mode)) {
                    error = "cannot write " + target + ": it is not a regular file";
                    return false;
                }
            } else if (errno != ENOENT) {
                error = "cannot write " + target + ": " + reasonFor(errno);
                return false;
            }
        }
        // The link needs an absolute path: a relative one would be looked up from inside the
        // scratch folder, not from the working directory.
        char resolved[PATH_MAX];
        if (!::realpath(m_input.c_str(), resolved)) {
            error = "cannot read " + m_input + ": " + reasonFor(errno);
            return false;
        }
        // What a killed run of this machine left beside the input goes first.
        removeStaleTemps(folderOf(m_input), kScratchPrefix);
        std::string scratch = folderOf(m_input) + tempNamePattern(kScratchPrefix);
        // mkdtemp() fills in the random part of the pattern in place, so afterwards the string
        // holds the real folder name.
        if (!::mkdtemp(scratch.data())) {
            error = "cannot write beside " + m_input + ": " + reasonFor(errno);
            return false;
        }
        // Stored before the link is made, so that the destructor removes the folder even if
        // symlink() fails.
        m_scratch = scratch;
        // The link keeps the input's own file name, since the result names are derived from it.
        m_link = m_scratch + "/" + nameOf(m_input);
        if (::symlink(resolved, m_link.c_str()) != 0) {
            error = "cannot write beside " + m_input + ": " + reasonFor(errno);
            return false;
        }
        return true;
    }

    const std::string& linkedInput() const { return m_link; }

    // Call only after the transcoder has reported success for this job. The scratch folder lies
    // beside the input, as the targets do, so each rename stays in one folder tree and copies no
    // data.
    bool commit(std::string& error) {
        const std::string mp3 = AudioTranscode::changedMp3Path(m_link);
        const std::pair<std::string, std::string> moves[] = {{mp3, m_mp3Target},
                                                            {AudioTranscode::wavTwinPath(mp3), m_wavTarget}};
        for (const auto& move : moves) {
            if (::rename(move.first.c_str(), move.second.c_str()) != 0) {
                error = "cannot write " + move.second + ": " + reasonFor(errno);
                return false;
            }
        }
        return true;
    }

private:
    std::string m_input;
    std::string m_mp3Target;
    std::string m_wavTarget;
    // Empty until the folder exists; the destructor takes that as nothing to clean up.
    std::string m_scratch;
    std::string m_link;
};

int runVoiceChange(const std::vector<std::string>& args, const CommandContext&) {
    CommandArgs parsed(kName, {{"--pitch", true}, {"--tempo", true}});
    if (const int status = parsed.parse(args)) return status;
    double pitch = 0, tempo = 0;
    // The range test is written as a negated "<=" so that NaN, which fails every comparison, is
    // refused too.
    if (parsed.has("--pitch") &&
        (!parseNumber(parsed.value("--pitch"), pitch) || !(std::fabs(pitch) <= AudioTranscode::sMaxPitchSemiTones)))
        return usageError(kName, "--pitch takes -60 to 60 semitones, not " + parsed.value("--pitch"));
    // The value is a change in speed, so the factor is 1 + percent / 100: -95 gives 0.05 and 5000
    // gives 51. The negated test refuses NaN here as well.
    if (parsed.has("--tempo") &&
        (!parseNumber(parsed.value("--tempo"), tempo) ||
         !(tempo >= AudioTranscode::sMinTempoChange && tempo <= AudioTranscode::sMaxTempoChange)))
        return usageError(kName, "--tempo takes -95 to 5000 percent, not " + parsed.value("--tempo"));
    const auto& inputs = parsed.operands();
    if (inputs.empty()) return usageError(kName, "no input files");

    // Every check comes before anything is written: no input is ever an output.
    std::vector<Job> jobs;
    jobs.reserve(inputs.size());
    for (const auto& input : inputs) {
        jobs.emplace_back(input);
        for (const auto& target : jobs.back().targets()) {
            const std::string clash = inputSameAs(inputs, target);
            if (!clash.empty())
                return usageError(kName, "the result " + target + " of " + input + " would overwrite the input " +
                                             clash);
            const std::string dangling = danglingLinkProblem(target);
            if (!dangling.empty()) return commandError(kName, EXIT_FAILED, dangling);
        }
    }
    for (size_t i = 0; i < jobs.size(); ++i) {
        // Looks at each pair once. Comparing the MP3 targets is enough because the WAV name is
        // derived from the MP3 name. For example, take.wav and take.wav.1 both lead to
        // take_change.mp3.
        for (size_t j = 0; j < i; ++j) {
            if (sameFile(jobs[i].targets()[0], jobs[j].targets()[0]))
                return usageError(kName, jobs[j].input() + " and " + jobs[i].input() + " would both be written to " +
                                             jobs[i].targets()[0]);
        }
    }
    for (const auto& input : inputs) {
        int status = EXIT_OK;
        auto reader = audioinput::open(kName, input, status);
        if (!reader) return status;
        // The changer reads every file as its working format.
        if (reader->getSampleRate() != AudioTranscode::sSampleRate ||
            reader->getNumChannels() != AudioTranscode::sChannels)
            return commandError(kName, EXIT_FAILED, input + " is not 44 100 Hz mono");
    }
    std::vector<std::string> queue;
    // If one job cannot be prepared, returning destroys the vector, and with it the scratch
    // folders of the jobs before it.
    for (auto& job : jobs) {
        std::string error;
        if (!job.prepare(error)) return commandError(kName, EXIT_FAILED, error);
        queue.push_back(job.linkedInput());
    }

    // Results are matched to jobs by index, so leftovers would shift every pairing.
    gChangeResults.clear();
    {
        AudioTranscode transcode(queue, static_cast<float>(pitch), static_cast<float>(tempo));
        transcode.start(collectChange);
        transcode.join();
    }
    int status = EXIT_OK;
    // Relies on the callback running once for each queued file, in queue order. The second bound
    // keeps the index inside the results received.
    for (size_t i = 0; i < jobs.size() && i < gChangeResults.size(); ++i) {
        const auto& result = gChangeResults[i];
        Job& job = jobs[i];
        std::string error;
        if (!result.success) {
            // A failed job does not stop the loop: later ones are still committed, and no success
            // resets the status, so the command ends as failed.
            status = commandError(kName, EXIT_FAILED,
                                  "cannot change " + job.input() + ": it could not be read or its results written" +
                                      " (run with --debug for the reason)");
        } else if (!job.commit(error)) {
            status = commandError(kName, EXIT_FAILED, error);
        } else {
            const auto targets = job.targets();
            std::printf("%s: %lld ms -> %s, %s\n", job.input().c_str(), result.durationMs, targets[0].c_str(),
                        targets[1].c_str());
        }
    }
    return status;
}

// Constructed before main() runs, which is how the command gets into the list that main() searches
// by name.
const TavoCommandRegistration kVoiceChange({kName, "[--pitch SEMITONES] [--tempo PERCENT] FILE.wav...",
                                            "change pitch and tempo; writes FILE_change.mp3 and FILE_change.wav",
                                            runVoiceChange});
const TavoCommandDetails kVoiceChangeDetails(
    kName,
    "  --pitch SEMITONES -60 to 60, default 0\n"
    "  --tempo PERCENT   -95 to 5000 (0 unchanged, -50 half speed, 100 double speed), default 0\n"
    "Inputs are 44 100 Hz mono 16-bit WAVs. The results go beside each input: the file name up to\n"
    "its first \".wav\" (take.wav.1: take) followed by \"_change.mp3\" and \"_change.wav\"; a name\n"
    "without \".wav\" gets those appended.\n"
    "Each result's duration (ms) is printed as the host receives it.\n");

}  // namespace
