#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "ParsedStory.h"

// What is worth telling a story's author about a document that was read: the one
// place where `tavo check`, `tavo render`, `tavo record`, `tavo preview` and the
// library's log (a WARNING line per finding when a host sets a document) get it.
//
// Adding a kind of finding: add a value to FindingKind and one function
//     void findSomething(const ParsedStory& story, StoryFindings& findings)
// to the list at the top of StoryFindings.cpp. The function adds findings with
// their anchor (the document, a sound track or an item), which keeps every item's
// findings together in play order whatever the order of the functions is. The
// finding's where and message are its whole text; nothing else needs to change.

enum class FindingKind {
    WrongType,      // a value of the wrong JSON type, ignored
    ListCut,        // a list whose reading stopped early: the rest is not in the film
    MissingSource,  // an item's file (or the credits' logo) exists nowhere the player looks
    NotARegularFile,  // a source that is a FIFO, a device or a socket: never opened (it may never end)
    TextTooLong,      // a text item longer than an item lays out: the rest is left out
    IdClash,        // an item uses the id of the title card (1) or the credits (2)
    UnknownKey,     // a key the document format does not have
    NeverShown,     // an element or item a viewer never sees or hears
    PastTheEnd,     // an item that ends after the film does
    ShortMusic,     // music whose file ends before the film or before its own duration
    NegativeValue,  // a time or the design size below zero, read as it is
    UndecodablePicture,  // a picture, an animation frame or the logo exists but cannot be decoded
};

enum class FindingSeverity { Error, Warning };

// What a finding is about; findings come out ordered by it.
struct FindingAnchor {
    enum Section { Document, Track, Item } section = Document;
    size_t index = 0;  // into ParsedStory::tracks or ParsedStory::items
};

struct StoryFinding {
    FindingKind kind = FindingKind::WrongType;
    FindingAnchor anchor;
    FindingSeverity severity = FindingSeverity::Warning;
    // The item's kind ("picture", "credits", "voice" ... as the listing names them),
    // empty for a finding about the document or an element that built no item.
    std::string itemKind;
    int id = 0;        // the item's id (a sound track's running number); meaningful with itemKind
    size_t place = 0;  // 1-based place of its element in its list ("sprite", "audio", "actors"); 0 when none
    int line = 0;      // its line in the file; 0 when unknown
    std::string subject;  // what it is about: the source or the logo's path, the key
    // Who, as the check names it: "picture 2", "voice track 1", "sprite element 3",
    // "credits"; empty for the document.
    std::string where;
    std::string message;  // what: "source a.png does not exist (looked ...)"

    // where + ": " + message, or the message alone for the document.
    std::string text() const;
};

// The findings being collected; the functions of each kind add to it.
class StoryFindings {
public:
    void add(StoryFinding finding) { m_findings.push_back(std::move(finding)); }
    // In order: the document's, then each sound track's, then each item's in play
    // order; one anchor's findings in the order they were added.
    std::vector<StoryFinding> ordered() const;

private:
    std::vector<StoryFinding> m_findings;
};

// Every finding of the story, ordered; an empty list when there is nothing to say.
// Looks at the file system for the sources. Any thread.
std::vector<StoryFinding> findStoryFindings(const ParsedStory& story);

// The findings' texts of one severity, in order.
std::vector<std::string> findingTexts(const std::vector<StoryFinding>& findings, FindingSeverity severity);

// Writes each finding to the library's log as a WARNING line ("story: <text>").
void logStoryFindings(const std::vector<StoryFinding>& findings);
