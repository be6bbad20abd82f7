// The DOT text read back with Graphviz's own parser (agmemread): the same
// nodes and edges as the graph, and every name and line shown as it is, even
// where it holds what DOT or Graphviz's labels give a meaning to.
#include "output/graph/dot_writer.h"

#include <cgraph.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/analysis.h"
#include "output/graph/graph_text.h"
#include "session/session.h"
#include "support/corpus.h"
#include "support/program_image.h"

namespace tolvane {
namespace {

using test::ImageOf;

// A graph Graphviz read, closed with it.
class ReadGraph {
 public:
  explicit ReadGraph(const std::string& dot) {
    agseterr(AGMAX);  // kept, not printed: the test looks at agerrors()
    agreseterrors();
    graph_ = agmemread(dot.c_str());
    errors_ = agerrors();
    agseterr(AGWARN);
  }
  ~ReadGraph() {
    if (graph_) agclose(graph_);
  }
  ReadGraph(const ReadGraph&) = delete;
  ReadGraph& operator=(const ReadGraph&) = delete;
  Agraph_t* get() const { return graph_; }
  int errors() const { return errors_; }

 private:
  Agraph_t* graph_ = nullptr;
  int errors_ = 0;
};

std::string Attr(void* object, const char* name) {
  const char* value = agget(object, const_cast<char*>(name));
  return value ? value : "";
}

// A label's text as Graphviz shows it: the escapes the writer uses undone;
// any other backslash or entity, which Graphviz would read as one, fails.
std::string Shown(const std::string& label) {
  std::string out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '\\') {
      const char next = i + 1 < label.size() ? label[i + 1] : '\0';
      EXPECT_TRUE(next == '\\' || next == 'l') << "an escape Graphviz reads: \\" << next << " in " << label;
      out += next == 'l' ? '\n' : '\\';
      ++i;
    } else if (label[i] == '&') {
      EXPECT_EQ(label.compare(i, 5, "&amp;"), 0) << "an entity Graphviz reads in " << label;
      out += '&';
      i += 4;
    } else {
      out += label[i];
    }
  }
  return out;
}

struct ReadBack {
  std::map<std::string, std::string> labels;                          // by node name
  std::set<std::tuple<std::string, std::string, std::string>> edges;  // tail, head, kind
  std::size_t edgeCount = 0;
};

ReadBack Read(const std::string& dot) {
  EXPECT_EQ(dot.find('\r'), std::string::npos);
  EXPECT_EQ(dot.back(), '\n');
  ReadGraph g(dot);
  EXPECT_NE(g.get(), nullptr) << dot;
  EXPECT_LT(g.errors(), AGERR);
  ReadBack back;
  if (!g.get()) return back;
  for (Agnode_t* n = agfstnode(g.get()); n; n = agnxtnode(g.get(), n)) {
    back.labels[agnameof(n)] = Shown(Attr(n, "label"));
    for (Agedge_t* e = agfstout(g.get(), n); e; e = agnxtout(g.get(), e)) {
      back.edges.insert({agnameof(agtail(e)), agnameof(aghead(e)), Attr(e, "kind")});
      ++back.edgeCount;
    }
  }
  return back;
}

std::string Hex6(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06X", v);
  return buf;
}

// Names and lines that hold DOT's and Graphviz's own syntax.
const char* const kHostile[] = {
    "a\"b",                   // ends a quoted string
    "back\\slash \\N",        // an escape, and \N: the node's name
    "\\l\\G\\E",              // more label escapes
    "&amp; &lt;b&gt; &#65;",  // entities
    "<b>html</b>",            // the start of an HTML label
    "}; x -> y [label=z]",
    "gr\xC3\xBCn",  // UTF-8
};

// One routine: a skip, a branch and a return, so that its graph has blocks,
// edges of three kinds and an exit.
MemoryImage SmallProgram() {
  return ImageOf({{0x0000, {0xEF20, 0xF000}},                  // GOTO 0x40
                  {0x0040, {0xB020, 0xE002, 0x0000, 0x0012}},  // BTFSC; BZ 0x48; NOP; RETURN
                  {0x0048, {0xEF00, 0xF008}}});                // GOTO 0x1000
}

TEST(DotWriter, FlowGraphReadsBackWithEveryNameAndLineAsItIs) {
  const MemoryImage image = SmallProgram();
  const Analysis analysis = Analysis::Run(image, {});
  const auto graph = BuildFlowGraphAt(image, analysis, {}, 0x40);
  ASSERT_TRUE(graph.has_value());
  for (const char* hostile : kHostile) {
    SCOPED_TRACE(hostile);
    const GraphText text{[&](std::uint32_t a) { return "nop\t; " + std::string(hostile) + " " + Hex6(a); },
                         [&](std::uint32_t a) { return a == 0x40 || a == 0x1000 ? std::string(hostile) : ""; }};
    const std::string dot = FlowGraphDot(*graph, text);
    const ReadBack back = Read(dot);
    ASSERT_EQ(back.labels.size(), graph->blocks.size() + graph->exits.size());
    for (std::size_t i = 0; i < graph->blocks.size(); ++i) {
      std::string expected;
      for (const std::string& line : FlowBlockShown(*graph, i, text)) expected += line + "\n";
      EXPECT_EQ(back.labels.at("b_" + Hex6(graph->blocks[i].start)), expected);
    }
    EXPECT_EQ(back.labels.at("x_001000"), std::string(hostile) + "\n");
    std::set<std::tuple<std::string, std::string, std::string>> edges;
    for (const FlowEdge& e : graph->edges)
      edges.insert({"b_" + Hex6(graph->blocks[e.from].start),
                    (e.toExit ? "x_" + Hex6(graph->exits[e.to].address) : "b_" + Hex6(graph->blocks[e.to].start)),
                    FlowEdgeKindName(e.kind)});
    EXPECT_EQ(back.edges, edges);
    EXPECT_EQ(back.edgeCount, graph->edges.size());
  }
}

TEST(DotLabel, ShowsControlCharactersAndBrokenUtf8Visibly) {
  const struct {
    std::string text, shown;
  } kCases[] = {
      {"esc\x1B[31m", "esc\\x1B[31m\n"},
      {"tab\tcr\r", "tab\\x09cr\\x0D\n"},
      {"bad \xFF\xC3 end", "bad \xEF\xBF\xBD\xEF\xBF\xBD end\n"},
      {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\n"},
      {"two\nlines", "two\nlines\n"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const std::string dot = "digraph g { n [label=" + DotLabel(c.text) + "]; }\n";
    const ReadBack back = Read(dot);
    ASSERT_EQ(back.labels.count("n"), 1u);
    EXPECT_EQ(back.labels.at("n"), c.shown);
  }
}

TEST(DotWriter, CallGraphReadsBackWithItsMarks) {
  const MemoryImage image = ImageOf({{0x0000, {0xEF20, 0xF000}},
                                     {0x0040, {0xEC30, 0xF000, 0xD7FF}},  // CALL 0x60; BRA $
                                     {0x0060, {0xEC40, 0xF000, 0x0012}},  // CALL 0x80
                                     {0x0080, {0x0012}}});
  const Analysis analysis = Analysis::Run(image, {});
  CallGraphOptions options;
  options.centre = 0x60;
  options.callerDepth = 0;
  const CallGraph graph = BuildCallGraph(analysis, options);
  const GraphText text{nullptr, [](std::uint32_t a) { return a == 0x60 ? std::string("R_\"x\"") : std::string(); }};
  const std::string dot = CallGraphDot(graph, text);
  const ReadBack back = Read(dot);
  EXPECT_EQ(back.labels, (std::map<std::string, std::string>{{"r_000060", "R_\"x\"\n+1 callers, +0 callees\n"},
                                                             {"r_000080", "0x000080\n"}}));
  EXPECT_EQ(back.edges, (std::set<std::tuple<std::string, std::string, std::string>>{{"r_000060", "r_000080", ""}}));
  ReadGraph g(dot);
  ASSERT_NE(g.get(), nullptr);
  Agnode_t* centre = agnode(g.get(), const_cast<char*>("r_000060"), 0);
  ASSERT_NE(centre, nullptr);
  EXPECT_EQ(Attr(centre, "centre"), "true");
  EXPECT_EQ(Attr(centre, "style"), "filled");
}

// Every routine of the repository's images, with the source's own lines
// and names: the DOT of its graph, and of the whole call graph, reads back
// with as many nodes and edges.
TEST(DotWriterCorpus, EveryGraphReadsBack) {
  for (const test::CorpusImage& image : test::CorpusImages()) {
    SCOPED_TRACE(image.hex.filename().string());
    Session core;
    test::LoadAndAnalyze(core, image);
    SourceOptions options;
    options.decode.extended = core.usedInstructionSet().extended;
    const SourceGraphText source(core.image(), core.analysis(), options, {});
    const CallGraph calls = BuildCallGraph(core.analysis(), {});
    const ReadBack whole = Read(CallGraphDot(calls, source.Text()));
    EXPECT_EQ(whole.labels.size(), calls.nodes.size());
    EXPECT_EQ(whole.edgeCount, calls.edges.size());
    for (const Routine& r : core.analysis().Routines()) {
      const FlowGraph g = BuildFlowGraph(core.image(), core.analysis(), options.decode, r);
      const ReadBack back = Read(FlowGraphDot(g, source.Text()));
      EXPECT_EQ(back.labels.size(), g.blocks.size() + g.exits.size()) << "routine " << Hex6(r.entry);
      EXPECT_EQ(back.edgeCount, g.edges.size()) << "routine " << Hex6(r.entry);
      // The source's line for every instruction (no block shows an empty one).
      for (const FlowBlock& b : g.blocks)
        for (const std::uint32_t a : b.instructions) EXPECT_FALSE(source.Line(a).empty()) << Hex6(a);
    }
  }
}

}  // namespace
}  // namespace tolvane
