#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "common/DovCriSec.h"

struct ParsedStory;

// Player state; the same numbers are the controller's state, the kind of a
// PlayMsg and the core thread's state. The host reads them as integers.
enum TavoPlayerState {
    _IDLE = 0,
    _INITED = 1,
    _PLAY = 2,
    _PAUSE = 3,
    _RESUME = 4,
    _SEEK = 5,
    _STOP = 6,
    _FINISH = 7,
};

class PlayMsg {
public:
    explicit PlayMsg(const TavoPlayerState& state, bool useCamera = false) : m_state(state), m_bUseCamera(useCamera) {}
    virtual ~PlayMsg() = default;

    TavoPlayerState m_state;
    bool m_bUseCamera;
};

class SetDataSourceMsg : public PlayMsg {
public:
    SetDataSourceMsg(const TavoPlayerState& state, const std::string& path, const std::string& json,
                     const std::string& cap, bool noTitle, bool noTail)
        : PlayMsg(state), filepath(path), jsonContent(json), capPath(cap), m_bNoTitle(noTitle), m_bNoTail(noTail) {}

    // A document read already, built as it is instead of parsing filepath or jsonContent.
    SetDataSourceMsg(const TavoPlayerState& state, std::shared_ptr<const ParsedStory> parsed, const std::string& cap)
        : PlayMsg(state), capPath(cap), m_bNoTitle(false), m_bNoTail(false), story(std::move(parsed)) {}

    std::string filepath;
    std::string jsonContent;
    std::string capPath;
    bool m_bNoTitle;
    bool m_bNoTail;
    std::shared_ptr<const ParsedStory> story;  // null: parse filepath or jsonContent
    // The controller numbers the documents it hands over (from 1), so a host can wait for this one's result.
    unsigned long long m_nNumber = 0;
};

class SeekMsg : public PlayMsg {
public:
    SeekMsg(const TavoPlayerState& state, long long pos, int id) : PlayMsg(state), m_nSeekId(id), m_nSeekPos(pos) {}

    int m_nSeekId;        // -1 for a seek by time
    long long m_nSeekPos; // -1 for a seek by id
};

enum SpriteActionType {
    SPRITE_PLAY = 0,
    SPRITE_PAUSE = 1,
    SPRITE_RESUME = 2,
    SPRITE_STOP = 3,
    SPRITE_SEEK = 4,
    SPRITE_SCALE_MOVE = 5,
    SPRITE_CHANGE_POS = 6,
};

class BaseNode;

class ActionMsg {
public:
    static const std::vector<std::string> sActionName;

    // An empty node makes a whole-scene action.
    ActionMsg(std::shared_ptr<BaseNode> node, SpriteActionType action) : m_pNode(std::move(node)), m_eAction(action) {}
    virtual ~ActionMsg() = default;

    std::shared_ptr<BaseNode> m_pNode;
    SpriteActionType m_eAction;
};

class ActionMsgScaleMove : public ActionMsg {
public:
    ActionMsgScaleMove(std::shared_ptr<BaseNode> node, SpriteActionType action, float scale, float x, float y)
        : ActionMsg(std::move(node), action), m_fScale(scale), m_fX(x), m_fY(y) {}

    float m_fScale;
    float m_fX;
    float m_fY;
};

// Unbounded locked FIFO of shared messages; getMsg never waits.
template <typename Msg>
class LockedMsgQueue {
public:
    void putMsg(std::shared_ptr<Msg> msg) {
        DovUtility::CDovLock lock(&m_lock);
        m_queue.push_back(std::move(msg));
    }

    std::shared_ptr<Msg> getMsg() {
        DovUtility::CDovLock lock(&m_lock);
        if (m_queue.empty()) return nullptr;
        std::shared_ptr<Msg> front = std::move(m_queue.front());
        m_queue.pop_front();
        return front;
    }

    void clearMsg() {
        std::deque<std::shared_ptr<Msg>> dropped;
        {
            DovUtility::CDovLock lock(&m_lock);
            dropped.swap(m_queue);
        }
        // Messages are released outside the lock: an action may hold the last reference to an item.
    }

private:
    DovUtility::CDovCriSec m_lock;
    std::deque<std::shared_ptr<Msg>> m_queue;
};

class PlayMsgQueue : public LockedMsgQueue<PlayMsg> {};
class ActionMsgQueue : public LockedMsgQueue<ActionMsg> {};
