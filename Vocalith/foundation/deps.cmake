find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(nlohmann_json 3 REQUIRED)
list(APPEND VOCALITH_DEPS ICU::uc ICU::i18n nlohmann_json::nlohmann_json)
