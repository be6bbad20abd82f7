// --dot: the call graph and a routine's control-flow graph as DOT text, in
// each of the places an output goes, the address in each of its forms, and
// the ways a request is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;
using tolvane::test::ReadFile;
using tolvane::test::RunCli;
using tolvane::test::TempDir;

namespace {

// 0x0000 GOTO 0x40; 0x40 MOVF 0x20, W; BZ 0x48; RCALL 0x50; BRA 0x40;
// 0x48 RETURN; 0x50 INCF 0x21, F; RETURN. One routine from the reset vector
// (its GOTO and the loop), one it calls.
const std::string kHex =
    ":0400000020EF00F0FD\n"
    ":0A004000205002E005D8FCD71200A2\n"
    ":04005000212A12004F\n"
    ":00000001FF\n";

const std::string kCalls =
    "digraph calls {\n"
    "  node [shape=\"box\", fontname=\"monospace\", fontsize=\"10\"];\n"
    "  r_000000 [label=\"RESET_VECTOR\\l\", style=\"bold\", vector=\"true\"];\n"
    "  r_000050 [label=\"R_000050\\l\"];\n"
    "  r_000000 -> r_000050;\n"
    "}\n";

// The blocks of the reset vector's routine: its GOTO, the loop's head, the
// RCALL and BRA, the RETURN.
const char* const kResetBlocks[] = {"b_000000 [", "b_000040 [", "b_000044 [", "b_000048 ["};

// N CALLs from 0x40 on, each of a RETURN of its own after them: N + 1 routines.
std::string ManyCalls(int n) {
  std::vector<std::uint8_t> bytes;
  const auto word = [&](unsigned w) {
    bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(w >> 8));
  };
  const unsigned returns = 0x40 + 4u * static_cast<unsigned>(n);
  for (int i = 0; i < n; ++i) {
    const unsigned target = (returns + 2u * static_cast<unsigned>(i)) / 2;
    word(0xEC00 | (target & 0xFF));
    word(0xF000 | (target >> 8));
  }
  for (int i = 0; i < n; ++i) word(0x0012);
  word(0x0012);
  std::vector<std::string> lines{":0400000020EF00F0FD"};
  std::int64_t upper = 0;
  tolvane::test::AppendDataRecords(lines, 0x40, bytes, {16}, upper);
  std::string hex;
  for (const std::string& line : lines) hex += line + "\n";
  return hex + ":00000001FF\n";
}

}  // namespace

// Standard output, -o and --save carry the same text, with LF line ends;
// --save names the file after the graph, a flow graph after the address
// asked for (six hex digits however written) or the label.
TEST(DotCli, OutputPlacesAndSavedNames) {
  TempDir tmp;
  const auto hex = tmp.Write("prog.hex", kHex);
  const auto calls = RunCli({hex.string(), "--dot", "calls"});
  ASSERT_EQ(calls.status, 0) << calls.err;
  EXPECT_EQ(calls.out, kCalls);
  EXPECT_EQ(calls.err, "");

  const auto out = tmp.path() / "calls.gv";
  ASSERT_EQ(RunCli({hex.string(), "--dot", "calls", "-o", out.string()}).status, 0);
  EXPECT_EQ(ReadFile(out), kCalls);
  ASSERT_EQ(RunCli({hex.string(), "--dot", "calls", "--save"}).status, 0);
  EXPECT_EQ(ReadFile(tmp.path() / "prog.hex.calls.dot"), kCalls);

  const auto flow = RunCli({hex.string(), "--dot", "cfg:0x40"});
  ASSERT_EQ(flow.status, 0) << flow.err;
  EXPECT_EQ(flow.out.find('\r'), std::string::npos);
  for (const char* block : kResetBlocks) EXPECT_NE(flow.out.find(block), std::string::npos) << block;
  EXPECT_NE(flow.out.find("b_000040 -> b_000048 [kind=\"branch taken\""), std::string::npos) << flow.out;
  // Its lines are the source's, names and all.
  EXPECT_NE(flow.out.find("000044  rcall   R_000050\\l"), std::string::npos) << flow.out;

  struct Saved {
    const char* value;
    const char* file;
  };
  for (const Saved& s : {Saved{"cfg:$44", "prog.hex.cfg-000044.dot"}, Saved{"cfg:0X0000", "prog.hex.cfg-000000.dot"},
                         Saved{"cfg:L_000048", "prog.hex.cfg-L_000048.dot"}}) {
    SCOPED_TRACE(s.value);
    const auto saved = RunCli({hex.string(), "--dot", s.value, "--save"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.out, "");
    // Any address or label of the routine: the routine's graph.
    EXPECT_EQ(ReadFile(tmp.path() / s.file), flow.out);
  }
}

// The reader's names: a label named in the project is asked for by that
// name, and names the nodes.
TEST(DotCli, ReadersNames) {
  TempDir tmp;
  const auto hex = tmp.Write("prog.hex", kHex);
  tmp.Write("prog.hex.tolvane", "format = 1\n\n[names.code]\n0x000050 = \"bump\"\n");
  const auto calls = RunCli({hex.string(), "--dot", "calls"});
  ASSERT_EQ(calls.status, 0) << calls.err;
  EXPECT_NE(calls.out.find("r_000050 [label=\"bump\\l\"]"), std::string::npos) << calls.out;
  const auto flow = RunCli({hex.string(), "--dot", "cfg:bump"});
  ASSERT_EQ(flow.status, 0) << flow.err;
  EXPECT_NE(flow.out.find("b_000050 [label=\"bump:\\l000050  incf    0x21, F, ACCESS\\l000052  return\\l\""),
            std::string::npos)
      << flow.out;
  // The analysis's own name of it is gone with the reader's.
  EXPECT_EQ(RunCli({hex.string(), "--dot", "cfg:R_000050"}).status, 1);
}

// A value that is no request is a usage error (status 2, no file read); a
// request the image cannot answer is the HEX file's error (status 1), and
// leaves no file behind.
TEST(DotCli, Refusals) {
  TempDir tmp;
  const auto hex = tmp.Write("prog.hex", kHex);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // the first line of standard error
  };
  const std::string h = hex.string();
  const std::vector<Case> cases = {
      {{"--dot", "cfg:1234"}, 2, "tolvane-cli: --dot '1234': write the address as 0x1234 or $1234, or a label's name"},
      {{"--dot", "cfg:0x12G"},
       2,
       "tolvane-cli: --dot '0x12G' is no address: write one to eight hex digits after 0x or $"},
      {{"--dot", "cfg:$123456789"},
       2,
       "tolvane-cli: --dot '$123456789' is no address: write one to eight hex digits after 0x or $"},
      {{"--dot", "cfg:"}, 2, "tolvane-cli: --dot '': write the address as 0x1234 or $1234, or a label's name"},
      {{"--dot", "graph"},
       2,
       "tolvane-cli: --dot 'graph': write calls or cfg:ADDRESS (0x1234, $1234 or a label's name)"},
      {{"--dot", "calls", "--source"}, 2, "tolvane-cli: --source excludes --dot"},
      {{"--dot"}, 2, "tolvane-cli: --dot: 1 required GRAPH missing"},
      {{"--dot", "cfg:0x4A"}, 1, h + ": --dot cfg:0x00004A: no routine holds this address"},
      {{"--dot", "cfg:nowhere"}, 1, h + ": --dot cfg:nowhere: no label has this name"},
  };
  for (const Case& c : cases) {
    const auto target = tmp.path() / "graph.dot";
    std::vector<std::string> args{h, "-o", target.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunCli(args);
    SCOPED_TRACE(c.args[c.args.size() > 1 ? 1 : 0]);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
    EXPECT_FALSE(fs::exists(target));
  }
}

// A graph larger than dot lays out in reasonable time is refused, said as
// the HEX file's error; a routine's graph of the same image is small and
// written.
TEST(DotCli, GraphOverTheSizeLimit) {
  TempDir tmp;
  const auto hex = tmp.Write("many.hex", ManyCalls(2000));
  const auto target = tmp.path() / "many.dot";
  const auto r = RunCli({hex.string(), "--dot", "calls", "-o", target.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, hex.string() +
                       ": the call graph has 2001 routines and 2000 calls, more than Graphviz's dot lays out in "
                       "reasonable time (2000 routines, 8000 calls)\n");
  EXPECT_FALSE(fs::exists(target));
  const auto flow = RunCli({hex.string(), "--dot", "cfg:0x40"});
  EXPECT_EQ(flow.status, 0) << flow.err;
  EXPECT_NE(flow.out.find("digraph cfg {"), std::string::npos);
}
