/*
 * Checks how web addresses, e-mail addresses, dotted number groups, file names and slash pairs are
 * turned into words, and which near misses get no answer. One table of inputs and expected words
 * feeds two checks, so a row added there is tried by both. A separate case builds its own long
 * input in a loop, with the expected words grown beside it.
 */
#include <gtest/gtest.h>

#include <string>

#include "textnorm/tn/en/Electronic.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::en {
namespace {

using namespace lexwright::tn::testing;

constexpr Case kElectronic[] = {
    {"https://www.example.com/index.html", "HTTPS colon slash slash WWW dot example dot com slash index dot HTML"},
    {"first.last@example.co.uk", "first dot last at example dot co dot UK"},
    {"192.168.0.1", "one nine two dot one six eight dot zero dot one"},
    {"yes/no", "yes slash no"},
    {"and/or", nothing},
    {"AND/Or", nothing},
    {"TCP/IP", "tcp slash ip"},
    {"a/1", nothing},
    {"-a.com", nothing},
    {"a.com.", nothing},
    {"a b.com", nothing},
    {"http://a.io/x.php", "HTTP colon slash slash a dot io slash x dot PHP"},
    {"ftp://files.de", "FTP colon slash slash files dot DE"},
    {"www.viduza.com", "WWW dot VIDUZA dot com"},
    {"viduza.com", "viduza dot com"},
    {"mail@host.xyz", "mail at host dot XYZ"},
    {"mail@host.com", "mail at host dot com"},
    {"a@b@host.com", nothing},
    {"@host.com", nothing},
    {"mail@", nothing},
    {"photo.jpg", "photo dot jpeg"},
    {"x@y.jpg", "x at y dot jpeg"},
    {"https://a.de/b.jpg", "HTTPS colon slash slash a dot DE slash b dot jpeg"},
    {"1.2.3.4", "one dot two dot three dot four"},
    {"999.1.1.1", "nine nine nine dot one dot one dot one"},
    {"1.2.3", nothing},
    {"3.14.com", nothing},
    {"my-site_2.org", "my dash site underscore two dot org"},
    {"example.com", "example dot com"},
    {"example.de", "example dot DE"},
    {"example.com/docs", "example dot com slash docs"},
    {"viduzadeveloper@earlyaccess.com", "VIDUZA developer at early access dot com"},
    {"enterpriseservices@x.io", "enterprise services at x dot io"},
    {"file:///tmp/a.json", "file colon slash slash slash tmp slash a dot JSON"},
    {"HTTPS://A.COM", "HTTPS colon slash slash a dot com"},
    {"https", nothing},
    {"example.c", nothing},
    {"example..com", nothing},
    {"", nothing},
    {"j\u00FCrgen@stra\u00DFe.de", "j\u00FCrgen at stra\u00DFe dot DE"},
};

TEST(EnglishElectronic, Examples) { expect_cases(electronic::parse, kElectronic); }

TEST(EnglishElectronic, WholeToken) { expect_whole_tokens(electronic::parse, kElectronic); }

// A long run-together label splits into its members in one pass.
TEST(EnglishElectronic, LongLabelSplits) {
    // Even steps add enterprise and odd ones dud, so 2000 members make one label of 13,000
    // letters.
    std::string label, spoken;
    for (int i = 0; i < 2000; ++i) {
        label += i % 2 ? "dud" : "enterprise";
        spoken += i % 2 ? " DUD" : " enterprise";
    }
    // Each member was added with a space before it, so substr(1) drops the leading one.
    EXPECT_EQ(electronic::parse(label + "@x.com"), spoken.substr(1) + " at x dot com");
}

}  // namespace
}  // namespace lexwright::tn::en
