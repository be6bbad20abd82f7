// The layout through libgvc: the spec becomes a cgraph graph of fixed-size
// boxes, `dot` lays it out, and the positions are read back from the
// graph's layout records (ND_coord, ED_spl, ED_label) and turned from
// Graphviz's frame (y up, from the bounding box's lower left) into the
// front end's (y down, from its upper left).
#include "output/graph/layout/graph_layout.h"

#include <gvc.h>
#include <gvplugin.h>
#include <gvplugin_textlayout.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace tolvane {

namespace {

// What Graphviz said during the layout under way (under the lock).
std::vector<std::string>* collected = nullptr;

int Collect(char* message) {
  if (collected && message) {
    std::string text(message);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (!text.empty()) collected->push_back(std::move(text));
  }
  return 0;
}

std::mutex& LayoutLock() {
  static std::mutex lock;
  return lock;
}

// Graphviz's messages go to Collect while one lives, then back where they went.
class CaughtMessages {
 public:
  explicit CaughtMessages(std::vector<std::string>& into) : previous_(agseterrf(Collect)) {
    collected = &into;
    level_ = agseterr(AGWARN);
    agreseterrors();
  }
  ~CaughtMessages() {
    agseterr(level_);
    agseterrf(previous_);
    collected = nullptr;
  }
  CaughtMessages(const CaughtMessages&) = delete;
  CaughtMessages& operator=(const CaughtMessages&) = delete;

 private:
  agusererrf previous_;
  agerrlevel_t level_ = AGWARN;
};

// Edge labels measured as in a fixed-pitch font: 0.6 of the font size a
// character, 1.2 of it a line (as TextBoxSize measures node text). Graphviz's
// own measure goes through Pango and the fonts installed, which ties the
// layout to the machine and keeps fontconfig's caches alive for good; the
// front end draws the text in its own font anyway.
extern "C" boolean MeasureFixedPitch(textspan_t* span, char** /*fontpath*/) {
  const double size = span->font && span->font->size > 0 ? span->font->size : 14.0;
  std::size_t characters = 0;
  for (const char* c = span->str; c && *c; ++c) characters += (static_cast<unsigned char>(*c) & 0xC0) != 0x80;
  span->size.x = 0.6 * size * static_cast<double>(characters);
  span->size.y = 1.2 * size;
  span->yoffset_layout = 0;
  span->yoffset_centerline = 0.1 * size;
  span->layout = nullptr;
  span->free_layout = nullptr;
  return 1;
}

// That measure as a plugin built in, ahead of any other text layout.
gvtextlayout_engine_t fixedPitchEngine = {MeasureFixedPitch};
gvplugin_installed_t fixedPitchTypes[] = {{0, "textlayout", 100, &fixedPitchEngine, nullptr},
                                          {0, nullptr, 0, nullptr, nullptr}};
gvplugin_api_t fixedPitchApis[] = {{API_textlayout, fixedPitchTypes}, {static_cast<api_t>(0), nullptr}};
char fixedPitchPackage[] = "tolvane_text";
gvplugin_library_t fixedPitchLibrary = {fixedPitchPackage, fixedPitchApis};
lt_symlist_t builtins[] = {{"gvplugin_tolvane_text_LTX_library", &fixedPitchLibrary}, {nullptr, nullptr}};

// One context for the process: it reads Graphviz's plugin list once (the
// `dot` layout is loaded from it when first used).
GVC_t* Context() {
  static GVC_t* context = gvContextPlugins(builtins, 1);
  return context;
}

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

std::string Joined(const std::vector<std::string>& messages) {
  std::string text;
  for (const std::string& m : messages) text += (text.empty() ? "" : "; ") + m;
  return text;
}

// The spec as a cgraph graph; its nodes and edges in the spec's order.
class CgraphGraph {
 public:
  explicit CgraphGraph(const LayoutSpec& spec) {
    char name[] = "layout";
    graph_ = agopen(name, Agdirected, nullptr);
    Set(AGRAPH, "rankdir", "TB");
    Set(AGRAPH, "nodesep", "0.25");
    Set(AGRAPH, "ranksep", "0.35");
    Agsym_t* width = Set(AGNODE, "width", "0.75");
    Agsym_t* height = Set(AGNODE, "height", "0.5");
    Set(AGNODE, "shape", "box");
    Set(AGNODE, "fixedsize", "true");
    Set(AGNODE, "label", "");
    Agsym_t* label = Set(AGEDGE, "label", "");
    Agsym_t* weight = Set(AGEDGE, "weight", "1");
    Set(AGEDGE, "fontsize", Number(spec.labelFontSize).c_str());
    for (std::size_t i = 0; i < spec.nodes.size(); ++i) {
      const std::string id = "n" + std::to_string(i);
      Agnode_t* n = agnode(graph_, const_cast<char*>(id.c_str()), 1);
      Put(n, width, Number(std::max(spec.nodes[i].width, 1.0) / 72.0));
      Put(n, height, Number(std::max(spec.nodes[i].height, 1.0) / 72.0));
      nodes_.push_back(n);
    }
    for (const LayoutEdgeSpec& e : spec.edges) {
      Agedge_t* edge = agedge(graph_, nodes_[e.from], nodes_[e.to], nullptr, 1);
      if (!e.label.empty()) Put(edge, label, e.label);
      if (e.weight != 1) Put(edge, weight, std::to_string(std::max(e.weight, 0)));
      edges_.push_back(edge);
    }
  }
  ~CgraphGraph() {
    if (laidOut_) gvFreeLayout(Context(), graph_);
    agclose(graph_);
  }
  CgraphGraph(const CgraphGraph&) = delete;
  CgraphGraph& operator=(const CgraphGraph&) = delete;

  // False when `dot` failed.
  bool LayOut() {
    laidOut_ = gvLayout(Context(), graph_, "dot") == 0;
    return laidOut_ && agerrors() < AGERR;
  }

  GraphLayout Read() const {
    GraphLayout out;
    const boxf bb = GD_bb(graph_);
    out.size = {bb.UR.x - bb.LL.x, bb.UR.y - bb.LL.y};
    const auto point = [&](pointf p) { return GraphPoint{p.x - bb.LL.x, bb.UR.y - p.y}; };
    for (Agnode_t* n : nodes_) out.nodes.push_back({point(ND_coord(n)), {ND_width(n) * 72.0, ND_height(n) * 72.0}});
    for (Agedge_t* e : edges_) {
      EdgePath path;
      if (const splines* spl = ED_spl(e))
        for (int i = 0; i < spl->size; ++i) {
          const bezier& bz = spl->list[i];
          std::vector<GraphPoint> points;
          for (int k = 0; k < bz.size; ++k) points.push_back(point(bz.list[k]));
          path.splines.push_back(std::move(points));
          if (bz.eflag) path.arrowTip = point(bz.ep);
        }
      if (const textlabel_t* label = ED_label(e); label && label->set) {
        path.labelCentre = point(label->pos);
        path.labelSize = {label->dimen.x, label->dimen.y};
      }
      out.edges.push_back(std::move(path));
    }
    return out;
  }

 private:
  // cgraph copies the values it is given (agstrdup) and never writes to them.
  static void Put(void* object, Agsym_t* attribute, const std::string& value) {
    agxset(object, attribute, const_cast<char*>(value.c_str()));
  }
  Agsym_t* Set(int kind, const char* name, const char* value) {
    return agattr(graph_, kind, const_cast<char*>(name), const_cast<char*>(value));
  }

  Agraph_t* graph_ = nullptr;
  std::vector<Agnode_t*> nodes_;
  std::vector<Agedge_t*> edges_;
  bool laidOut_ = false;
};

void Check(const LayoutSpec& spec, const LayoutLimits& limits) {
  if (spec.nodes.size() > limits.maxNodes || spec.edges.size() > limits.maxEdges)
    throw GraphLayoutError("the graph of " + std::to_string(spec.nodes.size()) + " nodes and " +
                           std::to_string(spec.edges.size()) + " edges is beyond what a layout takes (" +
                           std::to_string(limits.maxNodes) + " nodes, " + std::to_string(limits.maxEdges) +
                           " edges): show less of it");
  for (const LayoutEdgeSpec& e : spec.edges)
    if (e.from >= spec.nodes.size() || e.to >= spec.nodes.size())
      throw GraphLayoutError("an edge of the graph names a node it does not have");
}

}  // namespace

GraphLayout LayOutGraph(const LayoutSpec& spec, const LayoutLimits& limits) {
  Check(spec, limits);
  if (spec.nodes.empty()) return {};
  const std::lock_guard<std::mutex> hold(LayoutLock());
  std::vector<std::string> messages;
  const CaughtMessages caught(messages);
  if (!Context()) throw GraphLayoutError("Graphviz could not start: " + Joined(messages));
  CgraphGraph graph(spec);
  if (!graph.LayOut())
    throw GraphLayoutError("Graphviz could not lay the graph out" + (messages.empty() ? "" : ": " + Joined(messages)));
  GraphLayout layout = graph.Read();
  layout.warnings = std::move(messages);
  return layout;
}

LayoutSpec FlowGraphLayoutSpec(const FlowGraph& graph, const NodeSizer& size) {
  LayoutSpec spec;
  const std::size_t nodes = graph.blocks.size() + graph.exits.size();
  for (std::size_t i = 0; i < nodes; ++i) spec.nodes.push_back(size(i));
  for (const FlowEdge& e : graph.edges) {
    LayoutEdgeSpec edge{e.from, e.toExit ? graph.blocks.size() + e.to : e.to, {}, 1};
    if (e.kind == FlowEdgeKind::kCase) edge.label = std::to_string(e.caseIndex);
    if (e.kind == FlowEdgeKind::kFallThrough || e.kind == FlowEdgeKind::kBranchNotTaken ||
        e.kind == FlowEdgeKind::kSkipNotTaken)
      edge.weight = 4;
    spec.edges.push_back(std::move(edge));
  }
  return spec;
}

LayoutSpec CallGraphLayoutSpec(const CallGraph& graph, const NodeSizer& size) {
  LayoutSpec spec;
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) spec.nodes.push_back(size(i));
  for (const CallGraphEdge& e : graph.edges) spec.edges.push_back({e.caller, e.callee, {}, 1});
  return spec;
}

GraphSize TextBoxSize(const std::vector<std::string>& lines, const TextMetrics& metrics) {
  std::size_t widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, ExpandTabs(line).size());
  return {static_cast<double>(widest) * metrics.charWidth + 2 * metrics.padding,
          static_cast<double>(std::max<std::size_t>(lines.size(), 1)) * metrics.lineHeight + 2 * metrics.padding};
}

NodeSizer FlowGraphTextSizer(const FlowGraph& graph, const GraphText& text, const TextMetrics& metrics) {
  return [&graph, text, metrics](std::size_t node) {
    if (node < graph.blocks.size()) return TextBoxSize(FlowBlockShown(graph, node, text), metrics);
    return TextBoxSize({AddressName(graph.exits[node - graph.blocks.size()].address, text)}, metrics);
  };
}

NodeSizer CallGraphTextSizer(const CallGraph& graph, const GraphText& text, const TextMetrics& metrics) {
  return [&graph, text, metrics](std::size_t node) { return TextBoxSize(CallNodeShown(graph, node, text), metrics); };
}

}  // namespace tolvane
