/*
 * Checks qv::plaintree's writer against the output of JUCE's XmlElement writer, using one tree
 * that exercises nesting, line wrapping and escaping. fromValueTree copies a ValueTree into an
 * Element tree, and writeDocument prints that tree to a stream under a byte limit, reporting
 * whether it fitted. The tests compare the output byte for byte with the framework's, check that
 * an element flagged oneLine prints on a single line yet parses back equal, and find the exact
 * edge of the limit.
 */
#include <gtest/gtest.h>

#include "JuceIncludes.h"
#include "state/PlainTree.h"

namespace plain_tree_test
{

/*  The saved state's text is written straight from a copy of its tree: our
    own elements exactly as JUCE's writer prints them, unknown ones on one
    line, and never past a limit. */

namespace
{
/** A tree of our own kind: nested four deep, attributes past 60 columns,
    and every kind of character the writer escapes. */
juce::ValueTree ownKindOfTree()
{
    juce::ValueTree root ("OrvoPL7");
    root.setProperty ("stateVersion", 1, nullptr);
    root.setProperty ("uiMatrixEditB", true, nullptr);
    // A value past 32 bits, stored as int64 so it is printed at full width.
    root.setProperty ("projectSeed", (juce::int64) 4000000000LL, nullptr);
    // Mixes multi-byte UTF-8 with every character the XML writer escapes, plus TAB, CR and LF
    // inside an attribute.
    root.setProperty ("presetName", juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 & <Bass> \"q\" 'a'\ttab\r\nline \xe2\x86\x92")), nullptr);
    for (int i = 0; i < 3; ++i)
    {
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", "p" + juce::String (i), nullptr);
        param.setProperty ("value", "-7.5", nullptr);
        param.setProperty ("host", "0.25", nullptr);
        root.appendChild (param, nullptr);
    }
    juce::ValueTree matrix ("MATRIX"), a ("A");
    for (int i = 0; i < 4; ++i)
    {
        juce::ValueTree pin ("PIN");
        pin.setProperty ("src", "env1", nullptr);
        pin.setProperty ("dst", "f1cutoff", nullptr);
        pin.setProperty ("value", "0.5", nullptr);
        // A 70-character value makes the framework's writer wrap attributes, and the plain writer
        // must wrap at the same points.
        pin.setProperty ("a_rather_long_attribute_name_to_wrap", juce::String::repeatedString ("x", 70), nullptr);
        a.appendChild (pin, nullptr);
    }
    matrix.appendChild (a, nullptr);
    // An empty child exercises the self-closing form.
    matrix.appendChild (juce::ValueTree ("B"), nullptr);
    root.appendChild (matrix, nullptr);
    return root;
}

// The default limit is far above any document built here. EXPECT_TRUE fails the test if writing
// reports that it ran past the limit.
juce::String written (const qv::plaintree::Element& root, size_t limit = 1 << 30)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (qv::plaintree::writeDocument (root, out, limit));
    return out.toString();
}
} // namespace

TEST (PlainTree, OurOwnDocumentsComeOutAsTheFrameworksWriterPrintsThem)
{
    const auto tree = ownKindOfTree();
    juce::MemoryOutputStream framework;
    // The reference output, produced with the default TextFormat.
    tree.createXml()->writeTo (framework, juce::XmlElement::TextFormat());
    EXPECT_EQ (written (qv::plaintree::fromValueTree (tree)), framework.toString());
}

TEST (PlainTree, UnknownElementsGoOnOneLineAndReadBackAsTheyWere)
{
    auto tree = ownKindOfTree();
    juce::ValueTree unknown ("FUTURE_THING");
    for (int i = 0; i < 30; ++i)
        unknown.setProperty ("attribute" + juce::String (i), juce::String::repeatedString ("v", 20), nullptr);
    auto inner = juce::ValueTree ("DEEPER").setProperty ("x", "1", nullptr);
    inner.appendChild (juce::ValueTree ("DEEPEST"), nullptr);
    unknown.appendChild (inner, nullptr);
    tree.appendChild (unknown, nullptr);

    auto root = qv::plaintree::fromValueTree (tree);
    // FUTURE_THING was appended last, so it is the root's final child.
    root.children.back().oneLine = true;
    const auto text = written (root);

    const auto start = text.indexOf ("<FUTURE_THING");
    ASSERT_GE (start, 0);
    // The framework's default text format ends lines with CRLF, so this takes the rest of that
    // element's line.
    const auto line = text.substring (start).upToFirstOccurrenceOf ("\r\n", false, false);
    EXPECT_TRUE (line.endsWith ("</FUTURE_THING>")) << line;
    EXPECT_TRUE (line.contains ("<DEEPER x=\"1\"><DEEPEST/></DEEPER>")) << line;
    // The two-space indent is where a root child begins, so the one-line form keeps its place in
    // the layout.
    EXPECT_TRUE (text.substring (0, start).endsWith ("\r\n  ")) << "the line starts where a child of the root does";

    const auto parsed = juce::parseXML (text);
    ASSERT_NE (parsed, nullptr);
    // Equivalence with the original tree shows the one-line form loses nothing.
    EXPECT_TRUE (juce::ValueTree::fromXml (*parsed).isEquivalentTo (tree));
}

TEST (PlainTree, WritingStopsPastTheLimit)
{
    const auto root = qv::plaintree::fromValueTree (ownKindOfTree());
    const auto whole = written (root);

    juce::MemoryOutputStream exact, short1;
    // A limit of exactly the UTF-8 byte count succeeds and one byte less fails, so the limit is
    // inclusive.
    EXPECT_TRUE (qv::plaintree::writeDocument (root, exact, (size_t) whole.getNumBytesAsUTF8()));
    EXPECT_FALSE (qv::plaintree::writeDocument (root, short1, (size_t) whole.getNumBytesAsUTF8() - 1));
}

} // namespace plain_tree_test
