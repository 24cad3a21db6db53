/*
 * Checks that both message queues hand out shared pointers, in order of arrival for play messages,
 * with a null pointer standing for an empty queue.
 */
#include <gtest/gtest.h>

#include "core/PlayMsg.h"

TEST(PlayMsgQueue, FifoEmptyAndClear) {
    PlayMsgQueue queue;
    EXPECT_FALSE(queue.getMsg());
    for (auto s : {_PLAY, _PAUSE, _RESUME}) queue.putMsg(std::make_shared<PlayMsg>(s));
    EXPECT_EQ(queue.getMsg()->m_state, _PLAY);
    EXPECT_EQ(queue.getMsg()->m_state, _PAUSE);
    queue.putMsg(std::make_shared<PlayMsg>(_STOP));
    // _RESUME is still waiting from the first batch, so clearing has to drop two messages.
    queue.clearMsg();
    EXPECT_FALSE(queue.getMsg());
}

TEST(ActionMsgQueue, WholeSceneActionsHaveNoNodeAndNamesMatchValues) {
    ActionMsgQueue queue;
    queue.putMsg(std::make_shared<ActionMsg>(nullptr, SPRITE_PAUSE));
    auto msg = queue.getMsg();
    ASSERT_TRUE(msg);
    EXPECT_FALSE(msg->m_pNode);
    // The action's value indexes the name list, so enum and list must keep the same order.
    EXPECT_EQ(ActionMsg::sActionName.at(msg->m_eAction), "pause");
    const std::vector<std::string> names = {"play", "pause", "resume", "stop", "seek", "scaleMove", "changePos"};
    EXPECT_EQ(ActionMsg::sActionName, names);
}
