/*
 * Maps each item kind to the functions that construct and mark its items, in one table behind a
 * mutex. A NodeKindRegistration saves the binding it finds, installs its own and puts the old one
 * back when destroyed. Overlapping registrations of one kind must therefore end in reverse order
 * of creation.
 */
#include "NodeFactory.h"

#include <map>
#include <mutex>

namespace {

struct BindingTable {
    std::mutex mutex;
    std::map<NodeKind, NodeBinding> bindings;
};

// Built on first use, so item classes can register during static initialisation.
BindingTable& table() {
    // A registration's constructor calls find and so completes this object before itself. Statics
    // are destroyed in reverse order, so the table is still there when a static registration's
    // destructor writes to it.
    static BindingTable instance;
    return instance;
}

}  // namespace

const char* nodeKindName(NodeKind kind) {
    switch (kind) {
        case NodeKind::Picture: return "picture";
        case NodeKind::Gif: return "gif";
        case NodeKind::Text: return "text";
        case NodeKind::Camera: return "camera";
        case NodeKind::Animate: return "animation";
        case NodeKind::Video: return "video";
        case NodeKind::TitleCard: return "title";
        case NodeKind::Tail: return "credits";
        case NodeKind::Bgm: return "music";
        case NodeKind::Voice: return "voice";
    }
    return "unknown";
}

bool nodeKindOpensItsSource(NodeKind kind) {
    switch (kind) {
        case NodeKind::Picture:
        case NodeKind::Gif:
        case NodeKind::Animate:
        case NodeKind::Video:
        case NodeKind::Bgm:
        case NodeKind::Voice: return true;
        default: return false;
    }
}

void NodeFactory::bind(NodeKind kind, NodeBinding binding) {
    std::lock_guard<std::mutex> lock(table().mutex);
    table().bindings[kind] = std::move(binding);
}

void NodeFactory::unbind(NodeKind kind) {
    std::lock_guard<std::mutex> lock(table().mutex);
    table().bindings.erase(kind);
}

NodeBinding NodeFactory::find(NodeKind kind) {
    std::lock_guard<std::mutex> lock(table().mutex);
    auto it = table().bindings.find(kind);
    // An unbound kind yields a binding with empty functions, so callers test create before calling
    // it.
    return it == table().bindings.end() ? NodeBinding{} : it->second;
}

NodeKindRegistration::NodeKindRegistration(NodeKind kind, NodeBinding binding)
    : m_kind(kind), m_previous(NodeFactory::find(kind)) {
    NodeFactory::bind(kind, std::move(binding));
}

NodeKindRegistration::~NodeKindRegistration() {
    // An empty create means the kind was unbound before, so the entry is erased.
    if (m_previous.create) {
        NodeFactory::bind(m_kind, std::move(m_previous));
    } else {
        NodeFactory::unbind(m_kind);
    }
}
