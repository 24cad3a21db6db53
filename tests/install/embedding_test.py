"""The installed prefix and the README's embedding examples, built and run against it alone.

    embedding_test.py install BUILD_DIR SOURCE_DIR WORK_DIR   install, check the files, stage the examples
    embedding_test.py c|cxx|python|java WORK_DIR              build and run one example
"""

import os
import re
import shutil
import subprocess
import sys
import zipfile

PYTHON = "/usr/bin/python3"


def fail(message):
    sys.exit("FAILED: " + message)


def run(command, expect_ok=True, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if expect_ok and result.returncode != 0:
        fail("%s exited with %d\nstdout:\n%s\nstderr:\n%s" % (" ".join(command), result.returncode,
                                                             result.stdout, result.stderr[-4000:]))
    return result


def installed_files(prefix):
    found = set()
    for root, _dirs, files in os.walk(prefix):
        for name in files:
            found.add(os.path.relpath(os.path.join(root, name), prefix))
    return found


EXPECTED_FILES = {
    "bin/tavo",
    "lib/libtavo.so", "lib/libtavo.so.1", "lib/libtavo.so.1.1.2",
    "include/tavo/tavo.h", "include/tavo/TavoInterface.h", "include/tavo/TavoEngine.h",
    "include/tavo/common/AudioFileMsg.h", "include/tavo/common/TavoExport.h",
    "lib/pkgconfig/tavo.pc",
    "lib/cmake/Tavo/TavoConfig.cmake", "lib/cmake/Tavo/TavoConfigVersion.cmake",
    "lib/cmake/Tavo/TavoTargets.cmake",
    "lib/python3/dist-packages/tavo/__init__.py", "lib/python3/dist-packages/tavo/_config.py",
    "lib/python3/dist-packages/tavo/_errors.py", "lib/python3/dist-packages/tavo/_native.py",
    "lib/python3/dist-packages/tavo/_program.py",
    "share/java/tavo-java.jar", "share/java/tavo-java-sources.jar", "share/java/tavo-java-javadoc.jar",
}
# The per-configuration part of the CMake package is named after the build type.
OPTIONAL_PATTERNS = [re.compile(r"lib/cmake/Tavo/TavoTargets-[a-z]+\.cmake")]


def readme_examples(readme):
    """The fenced blocks of the README's Embedding section, by language."""
    text = open(readme, encoding="utf-8").read()
    start = text.index("\n## Embedding\n")
    end = text.index("\n## ", start + 1)
    blocks = {}
    for language, body in re.findall(r"```(\w*)\n(.*?)```", text[start:end], re.S):
        if language:
            if language in blocks:
                fail("two %s blocks in the README's Embedding section" % language)
            blocks[language] = body
    for language in ("c", "cmake", "cpp", "python", "java"):
        if language not in blocks:
            fail("no %s block in the README's Embedding section" % language)
    return blocks


def short_story(folder):
    """A red picture for 1.5 s (the Java example plays its film to the end)."""
    import struct
    import zlib
    os.makedirs(folder, exist_ok=True)
    row = b"\x00" + b"\xff\x00\x00" * 96

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(os.path.join(folder, "red.png"), "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 96, 54, 8, 2, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(row * 54)) + chunk(b"IEND", b""))
    with open(os.path.join(folder, "story.json"), "w") as out:
        out.write('{"version":"1","design_width":960,"design_height":540,"audio":[],"sprite":['
                  '{"type":2,"id":20,"start_time":0,"duration":1500,"source":"red.png",'
                  '"private":{"locate":{"pos_x":0,"pos_y":0},"layer_level":0}}]}')
    return os.path.join(folder, "story.json")


def install(build, source, work):
    shutil.rmtree(work, ignore_errors=True)
    prefix = os.path.join(work, "prefix")
    run(["cmake", "--install", build, "--prefix", prefix])
    found = installed_files(prefix)
    extra = {f for f in found - EXPECTED_FILES if not any(p.fullmatch(f) for p in OPTIONAL_PATTERNS)}
    if found & EXPECTED_FILES != EXPECTED_FILES or extra:
        fail("installed files differ: missing %s, unexpected %s" % (sorted(EXPECTED_FILES - found), sorted(extra)))
    soname = run(["readelf", "-d", os.path.join(prefix, "lib/libtavo.so.1.1.2")]).stdout
    if "Library soname: [libtavo.so.1]" not in soname:
        fail("SONAME is not libtavo.so.1:\n" + soname)
    # Each public header compiles on its own with nothing but the prefix on the include path.
    include = os.path.join(prefix, "include")
    checks = [("cc", "c", "-std=c99", "tavo.h")] + [("c++", "c++", "-std=c++17", header)
                                                    for header in ("tavo.h", "TavoInterface.h", "TavoEngine.h")]
    for compiler, language, standard, header in checks:
        run([compiler, standard, "-Wall", "-Wextra", "-pedantic", "-Werror", "-fsyntax-only", "-x", language,
             "-I", include, "-"], input="#include <tavo/%s>\nint main(void) { return 0; }\n" % header)
    with zipfile.ZipFile(os.path.join(prefix, "share/java/tavo-java.jar")) as jar:
        pom = jar.read("META-INF/maven/com.tavo/stagekit/pom.xml").decode()
    for element in ("<groupId>com.tavo</groupId>", "<artifactId>stagekit</artifactId>", "<version>1.1.2</version>"):
        if element not in pom:
            fail("the jar's POM lacks " + element)
    with zipfile.ZipFile(os.path.join(prefix, "share/java/tavo-java-javadoc.jar")) as jar:
        page = jar.read("com/tavo/stagekit/StagekitRecorderController.html").decode()
    if "nativeGetVideoRawData" not in page or "play-time stamp in milliseconds" not in page:
        fail("the Javadoc does not document nativeGetVideoRawData")

    story = os.path.join(work, "rabbit")
    os.makedirs(story)
    for name in ("scenario.json", "make-media.sh"):
        shutil.copy(os.path.join(source, "examples/rabbit", name), story)
    run(["bash", os.path.join(story, "make-media.sh")])
    short_story(os.path.join(work, "short"))

    examples = os.path.join(work, "examples")
    names = {"c": "c/host.c", "cmake": "cxx/CMakeLists.txt", "cpp": "cxx/host.cpp", "python": "python/host.py",
             "java": "java/Host.java"}
    for language, body in readme_examples(os.path.join(source, "README.md")).items():
        if language in names:
            path = os.path.join(examples, names[language])
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as out:
                out.write(body)


def prefix_env(work, **extra):
    """The environment of a program built against the prefix: nothing from the source or build tree."""
    env = {key: value for key, value in os.environ.items()
           if key not in ("PYTHONPATH", "TAVO_LOG", "TAVO_LIBRARY", "TAVO_PROGRAM", "LD_LIBRARY_PATH")}
    prefix = os.path.join(work, "prefix")
    env["LD_LIBRARY_PATH"] = os.path.join(prefix, "lib")
    env["PKG_CONFIG_PATH"] = os.path.join(prefix, "lib/pkgconfig")
    env.update(extra)
    return env


def program_env(env):
    """The environment an example runs in: a sanitized library needs its runtime preloaded."""
    preload = os.environ.get("TAVO_TEST_PRELOAD")
    return dict(env, LD_PRELOAD=preload) if preload else env


def expect_one_frame(result, what):
    match = re.search(r"frame at (\d+) ms.*played (\d+) of (\d+) ms", result.stdout)
    if not match:
        fail("%s printed no frame:\n%s\n%s" % (what, result.stdout, result.stderr[-2000:]))
    played, duration = int(match.group(2)), int(match.group(3))
    if duration != 16000 or not 500 <= played < 16000:
        fail("%s: played %d of %d ms" % (what, played, duration))
    if "/TavoNative: " in result.stderr:
        fail("%s: the library wrote its log on standard error by itself:\n%s" % (what, result.stderr[-2000:]))


def example_c(work):
    folder = os.path.join(work, "examples/c")
    env = prefix_env(work)
    flags = run(["pkg-config", "--cflags", "--libs", "tavo"], env=env).stdout.split()
    run(["cc", "-std=c99", "-Wall", "-Wextra", "-pedantic", "-Werror", "host.c", *flags, "-o", "host"],
        cwd=folder, env=env)
    story = os.path.join(work, "rabbit/scenario.json")
    result = run(["./host", story], cwd=folder, env=program_env(env))
    expect_one_frame(result, "the C example")
    if "state 1" not in result.stdout or "state 2" not in result.stdout:
        fail("the C example received no state callbacks:\n" + result.stdout)
    loud = run(["./host", story], cwd=folder, env=program_env(prefix_env(work, TAVO_LOG="debug")))
    if "D/TavoNative: " not in loud.stderr:
        fail("TAVO_LOG=debug did not show the library's log on standard error")
    rejected = run(["./host", os.path.join(work, "missing.json")], expect_ok=False, cwd=folder,
                   env=program_env(env))
    if rejected.returncode != 1 or "rejected: " not in rejected.stderr or "does not exist" not in rejected.stderr:
        fail("a missing story was not reported with its reason:\n" + rejected.stderr)


def example_cxx(work):
    folder = os.path.join(work, "examples/cxx")
    env = prefix_env(work)
    run(["cmake", "-S", folder, "-B", os.path.join(folder, "build"), "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
         "-DCMAKE_PREFIX_PATH=" + os.path.join(work, "prefix")], env=env)
    run(["cmake", "--build", os.path.join(folder, "build")], env=env)
    # Linked through the package's imported target: found by its run path, without LD_LIBRARY_PATH.
    env.pop("LD_LIBRARY_PATH")
    result = run([os.path.join(folder, "build/host"), os.path.join(work, "rabbit/scenario.json")], cwd=folder,
                 env=program_env(env))
    expect_one_frame(result, "the C++ example")


def example_python(work):
    folder = os.path.join(work, "examples/python")
    env = prefix_env(work, PYTHONPATH=os.path.join(work, "prefix/lib/python3/dist-packages"))
    env.pop("LD_LIBRARY_PATH")  # the installed module names its library
    where = run([PYTHON, "-c", "import tavo, tavo._native as n; print(tavo.__file__); print(n.library_path())"],
                cwd=folder, env=program_env(env)).stdout.split()
    if not all(path.startswith(os.path.join(work, "prefix")) for path in where):
        fail("the module or its library does not come from the prefix: %s" % where)
    result = run([PYTHON, "host.py", os.path.join(work, "rabbit/scenario.json")], cwd=folder, env=program_env(env))
    expect_one_frame(result, "the Python example")


def example_java(work):
    folder = os.path.join(work, "examples/java")
    prefix = os.path.join(work, "prefix")
    jar = os.path.join(prefix, "share/java/tavo-java.jar")
    env = prefix_env(work)
    env.pop("LD_LIBRARY_PATH")
    run(["javac", "--release", "17", "-Xlint:all", "-Werror", "-cp", jar, "-d", folder, "Host.java"], cwd=folder,
        env=env)
    result = run(["java", "-Djava.library.path=" + os.path.join(prefix, "lib"), "-cp", jar + ":" + folder, "Host",
                  os.path.join(work, "short/story.json")], cwd=folder, env=program_env(env))
    match = re.search(r"(\d+) frames of 960 x 540", result.stdout)
    if "finished: 7" not in result.stdout or not match or int(match.group(1)) < 5:
        fail("the Java example did not record the film to its end:\n" + result.stdout + result.stderr[-2000:])


def main():
    step = sys.argv[1]
    if step == "install":
        install(*sys.argv[2:5])
    else:
        {"c": example_c, "cxx": example_cxx, "python": example_python, "java": example_java}[step](sys.argv[2])
    print("ok")


if __name__ == "__main__":
    main()
