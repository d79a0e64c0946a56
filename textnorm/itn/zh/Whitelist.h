#pragma once
// The Mandarin whitelist pass: twenty spelled-out terms become their usual abbreviations wherever
// they stand (人力资源 gives HR, 全球定位系统 gives GPS).

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::zh::whitelist {

// Applied longest term first (in bytes), terms of one length in this order, so that 脱氧核糖核酸
// becomes DNA before 核糖核酸 could match inside it.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 20> ZH_WHITELIST{{
    {"人力资源", "HR"},
    {"自动取款机", "ATM"},
    {"首席执行官", "CEO"},
    {"美国研究生入学考试", "GRE"},
    {"研究生管理专业入学考试", "GMAT"},
    {"全球定位系统", "GPS"},
    {"刷卡机", "POS机"},
    {"数位多功能光碟", "DVD"},
    {"镭射唱片", "CD"},
    {"通用串行总线", "USB"},
    {"统一资源定位符", "URL"},
    {"虚拟专用网络", "VPN"},
    {"网络互联协议", "IP"},
    {"脱氧核糖核酸", "DNA"},
    {"核糖核酸", "RNA"},
    {"平均学分绩点", "GPA"},
    {"发光二极管", "LED"},
    {"可移植文档格式", "PDF"},
    {"社会性网络服务", "SNS"},
    {"博士", "PhD"},
}};

std::string process(std::string_view text);

}  // namespace lexwright::itn::zh::whitelist
