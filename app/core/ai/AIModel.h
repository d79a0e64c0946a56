#pragma once
// The selectable Anthropic and OpenAI models with their prices, and the model id a request uses.

#include <string>
#include <vector>

#include "app/core/ai/AIClient.h"
#include "app/core/ai/AIProvider.h"

namespace ostrel {

struct AIModel {
    std::string id;     // sent to the service as "model"
    std::string name;
    std::string blurb;
    double inputPrice = 0;   // US dollars per million input tokens
    double outputPrice = 0;  // US dollars per million output tokens

    bool operator==(const AIModel&) const = default;

    static const std::vector<AIModel>& anthropicModels();
    static const std::vector<AIModel>& openAIModels();

    // The stored choice for the provider and task when it is in the catalogue, else the default;
    // for the local provider the stored "localModel" as it is (empty when unset).
    static std::string configuredModelID(AIProvider provider, AITask task);
    // "under 1¢", or "about <cents>¢" rounded half away from zero.
    static std::string costText(double dollars);
};

}  // namespace ostrel

template <>
struct std::hash<ostrel::AIModel> {
    std::size_t operator()(const ostrel::AIModel& m) const noexcept;
};
