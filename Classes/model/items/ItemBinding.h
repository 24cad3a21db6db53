#pragma once

#include <memory>

#include "model/NodeFactory.h"

// The construction function of an item class whose constructor takes the eight
// item arguments: builds the item, then hands it the document's values through
// setParams(item, params).
template <class Item, class SetParams>
NodeBinding itemBinding(SetParams setParams) {
    NodeBinding binding;
    binding.create = [setParams](const NodeArgs& args, const NodeParams& params) -> std::shared_ptr<BaseNode> {
        auto item = std::make_shared<Item>(args.layer, args.type, args.startTime, args.duration, args.id,
                                           args.sceneId, args.cameraId, args.source);
        setParams(*item, params);
        return item;
    };
    return binding;
}
