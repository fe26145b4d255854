/*
 * Checks atom comments: replacing and clearing, null atoms, tag ids against the registered names,
 * and comments surviving a molecule copy without touching the title.
 */
#include "chem/smiles/mol_comments.h"

#include <gtest/gtest.h>

#include <memory>

#include "chem/molecule/mol_factory.h"
#include "system/tag_registry.h"

namespace {

using namespace KxChem;

// A second set replaces the first. An empty std::string and a null pointer both delete the item
// instead of storing "".
TEST(MolComments, AtomCommentSetReadAndCleared) {
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  KxAtomBase* atom = mol->NewAtom(6);
  EXPECT_STREQ(KxGetAtomComment(atom), "");
  KxSetAtomComment(atom, std::string("alias"));
  EXPECT_STREQ(KxGetAtomComment(atom), "alias");
  KxSetAtomComment(atom, "second");
  EXPECT_STREQ(KxGetAtomComment(atom), "second");
  KxSetAtomComment(atom, std::string());
  EXPECT_FALSE(atom->HasData(KxGetAtomCommentTag()));
  EXPECT_STREQ(KxGetAtomComment(atom), "");
  KxSetAtomComment(atom, "x");
  // The cast selects the const char* overload.
  KxSetAtomComment(atom, static_cast<const char*>(nullptr));
  EXPECT_FALSE(atom->HasData(KxGetAtomCommentTag()));
}

// Neither overload may touch a null atom, and reading one gives "".
TEST(MolComments, NullAtomIsIgnored) {
  KxSetAtomComment(nullptr, "text");
  KxSetAtomComment(nullptr, std::string("text"));
  EXPECT_STREQ(KxGetAtomComment(nullptr), "");
}

TEST(MolComments, TagsAreTheRegisteredNames) {
  EXPECT_EQ(KxGetAtomCommentTag(), KxSystem::KxGetTagId("KxAtomComment"));
  EXPECT_EQ(KxGetMolCommentTag(), KxSystem::KxGetTagId("KxMolComment"));
}

// The copy carries both the molecule comment and the atom comment. Setting comments leaves the
// title empty, and a null text removes the molecule comment.
TEST(MolComments, CommentsTravelWithCopiesAndAreNotTitles) {
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  KxAtomBase* atom = mol->NewAtom(8);
  KxSetMolComment(*mol, "made by hand");
  KxSetAtomComment(atom, "oxygen here");
  EXPECT_STREQ(mol->GetTitle(), "");
  std::unique_ptr<KxMolBase> copy(mol->CreateMolCopy());
  EXPECT_STREQ(KxGetMolComment(*copy), "made by hand");
  std::unique_ptr<KxIterBase<KxAtomBase>> it(copy->GetAtoms());
  ASSERT_TRUE(it->IsValid());
  EXPECT_STREQ(KxGetAtomComment(it->CurrentPtr()), "oxygen here");
  KxSetMolComment(*mol, static_cast<const char*>(nullptr));
  EXPECT_STREQ(KxGetMolComment(*mol), "");
}

}  // namespace
