// The terms pop-up across runs of the real binary with the same data dir: it opens at every start until it
// has been closed once, its link only makes the "term" host call, and an accepted run starts with one
// banner request and no pop-up. Storing the acceptance past the file size limit fails as a logged write.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "e2e/home_session.hpp"

namespace {

using home_e2e::HomeE2e;
using home_e2e::IntAd;
using home_e2e::kBanner;

bool TermsAccepted(home_e2e::Session& s) { return s.Call("store").line().find(R"("Term":true)") != std::string::npos; }

void Quit(std::unique_ptr<home_e2e::Session>& s) {
  s->Call("quit");
  const e2e::Ending end = s->program().wait_end();
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.status, 0);
  s.reset();
}

TEST_F(HomeE2e, TheTermsOpenAtEveryStartUntilClosedOnce) {
  auto s = Run();
  s->ToMainWithCatalogue();
  EXPECT_TRUE(s->Visible("TermView"));
  EXPECT_EQ(s->HostCalls(), (std::vector<std::string>{IntAd("start_app"), kBanner, kBanner}));
  EXPECT_EQ(s->Tap("TermView.ClickTerm"), "TermView.ClickTerm");
  EXPECT_EQ(s->HostCalls(), std::vector<std::string>{"term []"});
  EXPECT_TRUE(s->Visible("TermView")) << "the link leaves the page open";
  EXPECT_FALSE(TermsAccepted(*s));
  Quit(s);

  s = Run();
  s->ToMainWithCatalogue();
  EXPECT_TRUE(s->Visible("TermView")) << "never closed, so shown again";
  EXPECT_EQ(s->Tap("TermView.ClickBack"), "TermView.ClickBack");
  EXPECT_TRUE(TermsAccepted(*s)) << "stored as the closing starts";
  s->Advance(0.5);
  EXPECT_FALSE(s->Visible("TermView"));
  Quit(s);

  s = Run();
  s->ToMainWithCatalogue();
  EXPECT_FALSE(s->Visible("TermView"));
  EXPECT_EQ(s->HostCalls(), (std::vector<std::string>{IntAd("start_app"), kBanner}));
  EXPECT_TRUE(TermsAccepted(*s));
  EXPECT_EQ(s->Call("store").line().find(R"("VpnSelect":0)") != std::string::npos, true);
}

TEST_F(HomeE2e, AStoreWritePastTheFileSizeLimitIsALoggedFailureNotTheEndOfTheRun) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Set only while the program starts, which takes the limit with it.
  rlimit small = saved;
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto s = Run();
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);

  s->ToMainWithCatalogue();
  EXPECT_EQ(s->Tap("TermView.ClickBack"), "TermView.ClickBack");
  EXPECT_TRUE(s->program().wait_for_stderr("save store: cannot write ")) << s->program().stderr_text();
  EXPECT_NE(s->program().stderr_text().find("File too large"), std::string::npos) << s->program().stderr_text();
  EXPECT_TRUE(TermsAccepted(*s)) << "kept in memory";
  Quit(s);
}

}  // namespace
