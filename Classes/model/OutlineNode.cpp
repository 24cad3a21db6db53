/*
 * Implements an item that only keeps its constructor data, and a scoped object that points the
 * whole item table at it. Each create function captures its kind, since the arguments it receives
 * do not hold a NodeKind.
 */
#include "OutlineNode.h"

OutlineNode::OutlineNode(NodeKind kind, const NodeArgs& args, const NodeParams& params)
    : BaseNode(args.layer, args.type, args.startTime, args.duration, args.id, args.sceneId, args.cameraId,
               args.source),
      m_kind(kind),
      m_params(params) {}

OutlineKinds::OutlineKinds() {
    static const NodeKind kAllKinds[] = {NodeKind::Picture, NodeKind::Gif,       NodeKind::Text,
                                         NodeKind::Camera,  NodeKind::Animate,   NodeKind::Video,
                                         NodeKind::TitleCard, NodeKind::Tail,    NodeKind::Bgm,
                                         NodeKind::Voice};
    for (NodeKind kind : kAllKinds) {
        NodeBinding binding;
        binding.create = [kind](const NodeArgs& args, const NodeParams& params) {
            return std::make_shared<OutlineNode>(kind, args, params);
        };
        // The cast is valid only for nodes made by this binding's own create function, so the
        // functions of one binding must be used together.
        binding.markTailBackground = [](BaseNode& node) { static_cast<OutlineNode&>(node).markTailBackground(); };
        binding.markFadeOut = [](BaseNode& node) { static_cast<OutlineNode&>(node).markFadeOut(); };
        m_registrations.push_back(std::make_unique<NodeKindRegistration>(kind, std::move(binding)));
    }
}
