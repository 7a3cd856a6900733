#pragma once
// The environment every test program runs in: offscreen Qt and software Quick unless a run
// asks otherwise, runtime and config folders of the build's own, never the user's defaults
// file nor the desktop's session bus. Children inherit it. Called first thing by both test
// entry points.

namespace mufflin::test {

void setTestEnvironment();

} // namespace mufflin::test
