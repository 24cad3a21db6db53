/*
 * Runs a JSON Schema validator in a Python process over story documents and checks its exit
 * status. The examples and fuzz corpus documents must pass, and a set of small malformed ones,
 * written to a temporary folder, must be rejected.
 */
#include <sys/wait.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

const std::string kSchema = std::string(TAVO_SOURCE_DIR) + "/docs/scenario.schema.json";

// Exit status of Debian's python3-jsonschema checking `document` against the schema.
int validate(const std::string& document) {
    // Python exits with 1 on any uncaught exception, so a broken schema, an unreadable file or a
    // missing module gives the same 1 as an invalid document. The test that expects 0 is what
    // shows that the validator itself works.
    const std::string command = "/usr/bin/python3 -c 'import json, sys, jsonschema; "
                                "schema = json.load(open(sys.argv[1])); "
                                "jsonschema.Draft202012Validator.check_schema(schema); "
                                "jsonschema.Draft202012Validator(schema).validate(json.load(open(sys.argv[2])))' '" +
                                kSchema + "' '" + document + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    // A shell ended by a signal gives -1, which matches neither the 0 nor the 1 the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ScenarioSchemaTest, ExampleAndTestDocumentsAreValid) {
    for (const char* document : {"/examples/rabbit/scenario.json", "/examples/lighthouse/scenario.json", "/tests/fuzz/corpus/scenario_fuzz/doc.json",
                                 "/tests/fuzz/corpus/scenario_fuzz/empty.json"}) {
        EXPECT_EQ(validate(std::string(TAVO_SOURCE_DIR) + document), 0) << document;
    }
}

// Each document should break the schema in one place only; with two mistakes, it would still be
// rejected after the schema stopped catching one of them.
TEST(ScenarioSchemaTest, DocumentsThePlayerWouldMisreadAreInvalid) {
    const testsupport::TempDir dir;
    const char* const documents[] = {
        R"({"version": "1", "design_width": 960, "design_height": 540})",  // no "sprite"
        R"({"version": 1, "design_width": 960, "design_height": 540, "sprite": []})",
        R"({"version": "1", "design_width": 960, "design_height": 540,
            "sprite": [{"type": 2, "start_time": 0, "duration": 10, "source": "a.png"}]})",  // no "id"
        R"({"version": "1", "design_width": 960, "design_height": 540,
            "sprite": [{"type": 2, "start_time": 0, "duration": 10, "source": "a.png", "id": 3,
                        "private": {"blur": "yes"}}]})",
        R"({"version": "1", "design_width": 960, "design_height": 540, "sprite": [],
            "audio": [{"source": "a.wav", "start_time": 0, "duration": 10, "type": 1, "volume": 0.5}]})",
        R"({"version": "1", "design_width": 960, "design_height": 540, "sprite": [], "labels": {"director": 7}})",
    };
    int index = 0;
    for (const char* document : documents) {
        const std::string path = dir.file(std::to_string(index++) + ".json");
        testsupport::writeFile(path, document);
        EXPECT_EQ(validate(path), 1) << document;
    }
}

}  // namespace
