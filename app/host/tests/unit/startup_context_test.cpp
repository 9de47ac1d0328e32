/*
 * Checks that the built-in configuration values become an application context, that the builder
 * handed to build_context_or_exit runs on a thread with a large enough stack, and that a failed
 * build ends the process instead of returning. The context carries the version both as text and as
 * parsed numbers, and a malformed version is what makes the failing context fail, so the last test
 * pins down the version parser and its ordering on their own.
 */
#include <gtest/gtest.h>

#include "config/app_context.hpp"
#include "lib/startup/context_thread.hpp"

namespace orvex {
namespace {

TEST(ApplicationContext, BuiltInValuesBuild) {
  auto context = config::build_application_context(config::builtin_config_values(), config::AssetTable());
  ASSERT_TRUE(context.ok()) << context.error();
  EXPECT_EQ(context->product_name, "Orvex");
  EXPECT_EQ(context->version_text, "1.8.0");
  EXPECT_EQ(context->package.version.major, 1u);
  EXPECT_EQ(context->package.version.minor, 8u);
  EXPECT_EQ(context->package.version.patch, 0u);
  EXPECT_TRUE(context->package.version.pre_release.empty());
  EXPECT_TRUE(context->package.version.build.empty());
  EXPECT_EQ(context->package.description, "A focused markdown editor");
  ASSERT_EQ(context->updater.manifest_urls.size(), 1u);
  EXPECT_TRUE(context->updater.manifest_urls[0].ends_with("/updates/stable/latest.json"));
  EXPECT_TRUE(context->updater.manifest_urls[0].starts_with("https://"));
  EXPECT_EQ(context->updater.public_key.size(), 152u);
}

TEST(ApplicationContext, ContextThreadRunsWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  const auto context = build_context_or_exit([&]() -> Result<config::AppContext> {
    // The attributes are read inside the callback because pthread_self() there names the thread
    // that runs the builder, not the test's own thread.
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    return config::build_application_context(config::builtin_config_values(), config::AssetTable());
  });
  EXPECT_EQ(context.version_text, "1.8.0");
  EXPECT_GE(stack, kContextThreadStackBytes);
}

TEST(ApplicationContextDeathTest, AFailedContextEndsTheProcessWithStatus101) {
  // The threadsafe style runs the death test in a freshly executed copy of the test program, which
  // matters here because the tested statement starts a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  config::ConfigValues broken = config::builtin_config_values();
  broken.version_text = "1.8";
  EXPECT_EXIT(build_context_or_exit([&] { return config::build_application_context(broken, config::AssetTable()); }),
              ::testing::ExitedWithCode(101), "configuration context failed during creation: .*invalid version");
}

TEST(SemVer, ParsesAndOrdersVersions) {
  struct Case {
    const char* text;
    bool valid;
  };
  for (const Case& c : {Case{"1.8.0", true}, Case{"0.0.1", true}, Case{"1.9.0-beta.2", true},
                        Case{"2.0.0+build.5", true}, Case{"1.8", false}, Case{"01.8.0", false},
                        Case{"1.8.0-", false}, Case{"v1.8.0", false}, Case{"1.8.0.1", false}, Case{"", false}}) {
    EXPECT_EQ(config::parse_semver(c.text).ok(), c.valid) << c.text;
  }
  auto v = [](const char* t) { return *config::parse_semver(t); };
  EXPECT_LT(config::compare_semver(v("1.8.0"), v("1.8.1")), 0);
  EXPECT_LT(config::compare_semver(v("1.8.0"), v("1.10.0")), 0);
  EXPECT_LT(config::compare_semver(v("1.9.0-beta"), v("1.9.0")), 0);
  // Numeric pre-release parts compare as numbers, so 2 comes before 10, while text order would put
  // "10" first.
  EXPECT_LT(config::compare_semver(v("1.9.0-alpha.2"), v("1.9.0-alpha.10")), 0);
  // Build metadata takes no part in the order.
  EXPECT_EQ(config::compare_semver(v("1.8.0+a"), v("1.8.0+b")), 0);
  EXPECT_GT(config::compare_semver(v("2.0.0"), v("1.99.99")), 0);
}

}  // namespace
}  // namespace orvex
