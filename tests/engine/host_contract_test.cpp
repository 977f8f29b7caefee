// The host contract: the app's own file as the program reads it, and every kind of bad contract refused with
// one line naming the member.
#include "engine/host/host_contract.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/app_host_contract.hpp"

namespace {

TEST(HostContract, TheAppsFileNamesTheReceiverAndEachMethodWithItsParameterLists) {
  const engine::HostContract& contract = test_support::app_host_contract();
  EXPECT_EQ(contract.receiver, "AndroidHelper");
  EXPECT_TRUE(contract.declares("showBannerAd", "(I)V"));
  EXPECT_FALSE(contract.declares("showBannerAd", "(Ljava/lang/String;)V"));
  EXPECT_TRUE(contract.declares("showIntAd", "(Ljava/lang/String;)V"));
  EXPECT_FALSE(contract.declares("showIntAd", "()V"));
  // A text that may be empty is sent as nothing, so these are declared both ways.
  EXPECT_TRUE(contract.declares("connectVpn", "()V"));
  // With the check above, this shows that one name can carry two signatures.
  EXPECT_TRUE(contract.declares("connectVpn", "(Ljava/lang/String;)V"));
  EXPECT_TRUE(contract.declares("UMOnEvent", "(Ljava/lang/String;Ljava/lang/String;)V"));
  EXPECT_TRUE(contract.declares("StartShock", "([JI)V"));
  // Names are compared with case: only "StartShock" is declared.
  EXPECT_FALSE(contract.declares("startShock", "([JI)V"));
}

// Both the message name and the object it is sent to must match: SpeedCallback counts for
// AndroidHelper but not for another object.
TEST(HostContract, OnlyTheListedMessagesToTheReceiverAreExpendable) {
  const engine::HostContract& contract = test_support::app_host_contract();
  EXPECT_TRUE(contract.is_expendable({"AndroidHelper", "SpeedCallback", "{}"}));
  EXPECT_FALSE(contract.is_expendable({"AndroidHelper", "ConnectCallback", R"({"tp":2})"}));
  EXPECT_FALSE(contract.is_expendable({"Elsewhere", "SpeedCallback", "{}"}));
}

TEST(HostContract, RefusesABadContractWithOneLineNamingTheMember) {
  struct Row {
    const char* name;
    std::string text;
    std::string error;
  };
  // Each text has one fault, and the error gives the path to it with entries counted from 0: in
  // the nameless-method row the first method is good, so the error says methods[1]. An absent
  // receiver is reported as "none" and a null one as "null", while an absent signature reads as
  // empty text.
  const Row rows[] = {
      {"not an object", "[]", "expected an object at the top level, got an array"},
      {"no receiver", R"({"methods":[]})", "receiver: expected the name of the receiver object, got none"},
      {"receiver null", R"({"receiver":null})", "receiver: expected a string, got null"},
      {"method without a name", R"({"receiver":"R","methods":[{"name":"a","signature":"()V"},{"signature":"()V"}]})",
       "methods[1].name: expected a method name, got none"},
      {"signature of a method with a result", R"({"receiver":"R","methods":[{"name":"a","signature":"()I"}]})",
       R"(methods[0].signature: expected a void method's signature such as "(I)V", got "()I")"},
      {"signature missing", R"({"receiver":"R","methods":[{"name":"a"}]})",
       R"(methods[0].signature: expected a void method's signature such as "(I)V", got "")"},
      {"methods not an array", R"({"receiver":"R","methods":{}})", "methods: expected an array or null, got an object"},
      {"expendable message without a name", R"({"receiver":"R","expendable":[{"message":""}]})",
       "expendable[0].message: expected a message name, got none"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const engine::Result<engine::HostContract> read = engine::parse_host_contract(row.text);
    // The refusal comes back as a result holding the error, not as an exception.
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), row.error);
  }
}

TEST(HostContract, AFileThatCannotBeReadIsNamedInTheRefusal) {
  // The folder does not exist either, so the open fails. The error must begin with the bare file
  // name, without its folders; the system's reason after it is left open.
  const std::filesystem::path missing = std::filesystem::temp_directory_path() / "no-such-dir-vpnui" / "contract.json";
  EXPECT_TRUE(engine::read_host_contract(missing).error().starts_with("contract.json: cannot be opened"))
      << engine::read_host_contract(missing).error();
}

}  // namespace
