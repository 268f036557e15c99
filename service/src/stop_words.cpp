/*
 * Answers four membership questions for the offline key-word engine: two whole-word checks against
 * hash sets and two single-character checks against UTF-32 strings. Each table is a function-local
 * static, built once on the first call (initialisation of such statics is thread-safe in C++11)
 * and only read afterwards. Word checks compare bytes exactly and fold no case, so "The" misses
 * while "the" hits; callers must lower-case Latin text first. Character checks scan a short string
 * linearly.
 */
#include "stop_words.hpp"

#include <string>
#include <unordered_set>

namespace tessaron::service {
namespace {

// Nouns too broad to be a tag, which still form words with a glued character
// (数据|库, 服务|器, 用户|名).
const std::unordered_set<std::string>& broadWords() {
  // A set keeps one copy of each entry, so a repeated literal in this list changes nothing.
  // English words such as "data" and "user" sit in the grammar set instead, so they are dropped
  // outright, while 数据 and 用户 here may still join a compound.
  static const std::unordered_set<std::string> s{
      // Broad categories and metrics ("换成任何文章都能贴上"), as the compile prompt forbids them.
      "金融", "教育", "设计", "ai", "saas", "互联网", "产品", "技术", "营收增长", "转型", "出海", "增长", "优化", "提效",
      "科技", "行业", "商业", "管理", "市场", "用户", "公司", "业务", "系统", "功能", "工具", "平台", "数据", "服务",
      "信息", "软件", "应用", "项目", "工作", "生活", "资料", "知识", "经验", "能力", "效率", "发展", "研究", "领域",
      "结构", "模式", "方案", "策略", "模型", "算法", "程序", "文件", "版本", "环境", "配置", "参数", "命令", "代码",
      // Form words: what kind of text it is, not what it is about.
      "本文", "文章", "这篇", "这篇文章", "笔记", "记录", "总结", "介绍", "简介", "概述", "入门", "教程", "指南", "心得",
      "整理", "思考", "详解", "说明", "学习", "手册", "文档", "附录", "目录", "摘要", "正文", "标题", "例子", "示例"};
  // Returns a reference to the one static set; copying it per call would rebuild the whole table.
  return s;
}

// Words of grammar and words every text has: never a tag, never part of one.
const std::unordered_set<std::string>& stopWords() {
  // Also holds single characters (已, 可, 能, 会), so a one-character token can be rejected as a whole
  // word here.
  static const std::unordered_set<std::string> s{
      // Pronouns, conjunctions, adverbs and other words every text has.
      "我们", "你们", "他们", "她们", "它们", "自己", "大家", "这个", "那个", "这些", "那些", "这样", "那样", "这种",
      "那种", "这里", "那里", "哪里", "什么", "怎么", "怎样", "如何", "为什么", "为何", "多少", "一个", "一些", "一种",
      "一样", "一直", "一般", "一定", "一起", "一下", "已经", "可以", "可能", "能够", "需要", "应该", "必须", "进行",
      "使用", "通过", "因为", "所以", "但是", "而且", "或者", "还是", "如果", "虽然", "然后", "然而", "因此", "并且",
      "以及", "就是", "不是", "没有", "还有", "只有", "只是", "其中", "之后", "之前", "以后", "以前", "以上", "以下",
      "之间", "时候", "时间", "现在", "今天", "明天", "昨天", "开始", "最后", "非常", "比较", "特别", "十分", "其他",
      "其它", "另外", "所有", "每个", "各种", "部分", "方面", "情况", "问题", "方法", "方式", "东西", "事情", "内容",
      "结果", "过程", "作用", "影响", "关系", "相关", "主要", "重要", "基本", "例如", "比如", "包括", "对于", "关于",
      "根据", "由于", "为了", "这么", "那么", "同时", "当然", "其实", "不过", "只要", "一旦", "此外", "总之", "可是",
      "而是", "于是", "注意", "下面", "上面", "如下", "如上", "下述", "上述", "知道", "觉得", "认为", "看到", "发现",
      "出现", "得到", "提供", "支持", "实现", "包含", "存在", "成为", "作为", "表示", "不同", "相同", "很多", "许多",
      "更多", "任何", "某些", "有些", "有时", "一次", "两个", "几个", "这次", "即可", "是否", "不会", "不能", "不要",
      "就会", "都是", "也是", "还是", "就是", "的话", "之一", "等等", "来说", "起来", "出来", "下来", "上来", "一边",
      "你在", "都有", "端的", "的是", "了解", "指定", "允许", "设置", "选项", "可选", "默认", "方便", "简单", "直接",
      "改变", "变化", "正在", "仍然", "最近", "印象", "意思", "有意思", "加快", "避免", "遵循", "常见", "完成", "完了",
      "希望", "感觉", "喜欢", "也许", "大概", "似乎", "好像", "确实", "真的", "所谓", "分为", "用于", "利用", "采用",
      "属于", "位于", "处于", "对应", "相当", "以为", "成功", "失败", "之所以", "之外", "之中", "当中", "其余", "整个",
      "全部", "一切", "任意", "某个", "不同于", "类似", "一方面", "另一方面", "首先", "其次", "再次", "最终", "终于",
      "已", "可", "能", "会",
      // English stop words and form words.
      "the", "and", "for", "with", "that", "this", "from", "are", "was", "were", "has", "have", "had", "not", "but",
      "you", "your", "yours", "its", "into", "can", "will", "would", "should", "could", "may", "might", "must", "shall",
      "a", "an", "of", "to", "in", "on", "is", "it", "as", "by", "or", "be", "at", "if", "so", "do", "does", "did",
      "done", "doing", "been", "being", "am", "i", "me", "my", "mine", "we", "us", "our", "ours", "he", "him", "his",
      "she", "her", "hers", "they", "them", "their", "theirs", "what", "which", "who", "whom", "whose", "when", "where",
      "why", "how", "all", "any", "both", "each", "few", "more", "most", "other", "some", "such", "no", "nor", "only",
      "own", "same", "than", "too", "very", "just", "also", "then", "there", "here", "these", "those", "about",
      "above", "after", "again", "against", "because", "before", "below", "between", "during", "further", "once",
      "over", "under", "until", "while", "within", "without", "through", "up", "down", "out", "off", "via", "per",
      "since", "like", "get", "gets", "got", "make", "makes", "made", "use", "uses", "used", "using", "see", "new",
      "one", "two", "three", "first", "second", "next", "last", "etc", "eg", "ie", "vs", "way", "ways", "thing",
      "things", "lot", "lots", "many", "much", "every", "even", "still", "yet", "now", "well", "good", "better",
      "best", "need", "needs", "want", "let", "lets", "note", "notes", "guide", "tutorial", "introduction", "intro",
      "overview", "chapter", "section", "page", "part", "example", "examples", "summary", "basics", "basic", "tips",
      "what's", "it's", "don't", "doesn't", "can't", "won't", "isn't", "aren't", "there's", "that's", "let's",
      "default", "option", "options", "value", "values", "set", "sets", "file", "files", "time", "times", "true",
      "false", "null", "none", "yes", "ok", "okay", "tech", "technology", "product", "products", "design", "growth",
      "data", "system", "systems", "tool", "tools", "user", "users", "app", "apps", "software", "service", "services"};
  return s;
}

}  // namespace

// Characters that are grammar rather than content: never glued into a word.
bool isFunctionChar(char32_t c) {
  // Stored as UTF-32 so each Chinese character is one element and find compares whole code points:
  // isFunctionChar(U'的') is true, isFunctionChar(U'库') is false.
  static const std::u32string f =
      U"的了是在和与也就都而及或着过吗呢吧啊呀嘛哦这那个一有我你他她它们上下中不没为以于把被从对到说要会很还又再才已"
      U"将能可让给向往用并且若则即如等之其该每各此某由后前里内外时来去得地么最更太越挺真些次件种位条张只回出进起很";
  return f.find(c) != std::u32string::npos;
}

// Includes 第 (ordinal), 半 and 几 besides the digits; ASCII digits are not listed, so
// isNumeralChar(U'3') returns false.
bool isNumeralChar(char32_t c) {
  static const std::u32string f = U"零〇一二三四五六七八九十百千万亿两几第半";
  return f.find(c) != std::u32string::npos;
}

// A std::string key is built from the view because count on an unordered_set<std::string> without
// a transparent hash accepts only that type; this costs one allocation per call for longer words.
bool isGrammarWord(std::string_view word) { return stopWords().count(std::string(word)) > 0; }

// Only exact entries match: isBroadWord("数据") is true but isBroadWord("数据库") is false, which lets
// such compounds through as tags.
bool isBroadWord(std::string_view word) { return broadWords().count(std::string(word)) > 0; }

}  // namespace tessaron::service
