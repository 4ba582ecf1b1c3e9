// The gateway's secrets: tokens, the users file and the slowing of logins
// tried too often.
#include "auth.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace gestor_web {
namespace {

namespace fs = std::filesystem;

// AuthInit must succeed before RandomHex is used. Each test gets its own temporary folder, named
// with twelve random hex characters, which holds the users file.
class AuthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AuthInit());
    dir_ = fs::temp_directory_path() / ("gestor-auth-" + RandomHex().substr(0, 12));
    fs::create_directories(dir_);
    file_ = (dir_ / "users").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  std::string file_;
};

TEST_F(AuthTest, TokensAreFreshAndComparedWhole) {
  const std::string a = RandomHex(), b = RandomHex();
  // A token is 64 lowercase hex characters, and two calls differ.
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  // A separate copy makes equality depend on the bytes alone.
  EXPECT_TRUE(SecretEqual(a, std::string(a)));
  EXPECT_FALSE(SecretEqual(a, b));
  EXPECT_FALSE(SecretEqual(a, a.substr(0, 63)));   // a prefix is not the token
  // Two empty secrets are never equal, so an unset token cannot match an empty one.
  EXPECT_FALSE(SecretEqual("", ""));               // nothing never matches
}

TEST_F(AuthTest, UsersAddedCheckedAndReplaced) {
  std::string why;
  ASSERT_TRUE(UserAdd(file_, "ana", "s3creto", &why)) << why;
  ASSERT_TRUE(UserAdd(file_, "luis", "otra clave", &why)) << why;
  // Adding an existing name replaces that user's line, so only "nueva" works for ana afterwards.
  ASSERT_TRUE(UserAdd(file_, "ana", "nueva", &why)) << why;   // replaces her line
  struct stat st;
  ASSERT_EQ(stat(file_.c_str(), &st), 0);
  // The file is readable and writable by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(file_);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("s3creto"), std::string::npos);   // hashes only
  EXPECT_EQ(text.find("nueva"), std::string::npos);

  Users users;
  ASSERT_TRUE(users.Load(file_, &why)) << why;
  EXPECT_TRUE(users.Check("ana", "nueva"));
  EXPECT_FALSE(users.Check("ana", "s3creto"));
  EXPECT_TRUE(users.Check("luis", "otra clave"));
  EXPECT_FALSE(users.Check("luis", "otra clav"));
  EXPECT_FALSE(users.Check("pepe", "nueva"));
  // A password longer than kPasswordMax is refused outright.
  EXPECT_FALSE(users.Check("ana", std::string(kPasswordMax + 1, 'x')));

  // A name containing ':' is refused, as are an empty name and an empty password.
  EXPECT_FALSE(UserAdd(file_, "ana:root", "x", &why));
  EXPECT_FALSE(UserAdd(file_, "", "x", &why));
  EXPECT_FALSE(UserAdd(file_, "ana", "", &why));
}

TEST_F(AuthTest, MalformedOrMissingFileIsRefused) {
  std::string why;
  Users users;
  EXPECT_FALSE(users.Load((dir_ / "none").string(), &why));
  std::ofstream(file_) << "# users\n\nana\n";
  // The comment and blank lines are counted, so the bad "ana" line is reported as ":3:" in the
  // reason.
  EXPECT_FALSE(users.Load(file_, &why));
  EXPECT_NE(why.find(":3:"), std::string::npos) << why;
}

// The waits are tracked per address. A first failure at now blocks until now+first; a second at
// later blocks until later+2·first.
TEST(LoginThrottleTest, EachFailureDoublesTheWaitUntilASuccess) {
  LoginThrottle t;
  const auto now = LoginThrottle::Clock::now();
  const auto ms = [](int n) { return std::chrono::milliseconds(n); };
  EXPECT_TRUE(t.Allowed("10.0.0.1", now));
  t.Failed("10.0.0.1", now);
  EXPECT_FALSE(t.Allowed("10.0.0.1", now + ms(kLoginDelayFirstMs - 1)));
  EXPECT_TRUE(t.Allowed("10.0.0.1", now + ms(kLoginDelayFirstMs)));
  EXPECT_TRUE(t.Allowed("10.0.0.2", now));   // another address is not slowed
  const auto later = now + ms(kLoginDelayFirstMs);
  t.Failed("10.0.0.1", later);
  EXPECT_FALSE(t.Allowed("10.0.0.1", later + ms(2 * kLoginDelayFirstMs - 1)));
  EXPECT_TRUE(t.Allowed("10.0.0.1", later + ms(2 * kLoginDelayFirstMs)));
  // Twenty more failures at the same moment would double the wait far beyond the ceiling, yet
  // kLoginDelayMaxMs after later is enough.
  for (int i = 0; i < 20; i++) t.Failed("10.0.0.1", later);
  EXPECT_TRUE(t.Allowed("10.0.0.1", later + ms(kLoginDelayMaxMs)));   // the wait has a ceiling
  t.Succeeded("10.0.0.1");
  // A success clears the address's record, so a login is allowed at once.
  EXPECT_TRUE(t.Allowed("10.0.0.1", later));
}

}  // namespace
}  // namespace gestor_web
