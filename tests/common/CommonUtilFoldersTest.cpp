/*
 * Checks that CommonUtil's folder helpers build their paths under a per-test temporary home and
 * create those folders. It also checks that localDirectory keeps whichever folder its first call
 * picked, that the existence check ignores its folder flag, and that the backup-exclusion
 * attribute is reported only where it was actually written. Before each test the fixture points
 * Environment's home at a fresh QTemporaryDir, and afterwards it restores the previous home, so
 * every expected path is built from m_home.path().
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include "CommonUtil.h"
#include "Environment.h"

namespace {

// Each test gets its own home folder and gives the shared one back afterwards.
class CommonUtilFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The current home is saved before it is replaced, so TearDown can put it back for later
        // tests.
        m_savedHome = Environment::instance().homeDir();
        // ASSERT stops the test if the home cannot be switched, so the helpers never create
        // folders in the real home.
        ASSERT_TRUE(Environment::instance().setHomeDir(m_home.path()));
    }
    void TearDown() override { Environment::instance().setHomeDir(m_savedHome); }

    // QTemporaryDir creates a unique folder on construction and removes it on destruction, so each
    // test starts from an empty home.
    QTemporaryDir m_home;
    QString m_savedHome;
};

// Reads at most one byte of the extended attribute and returns true only when exactly one byte
// came back and it equals 1. A missing attribute, or a file system without user attributes, makes
// getxattr return -1, which gives false.
bool hasBackupExclusion(const QString &path)
{
    char value = 0;
    const QByteArray native = QFile::encodeName(path);
    return getxattr(native.constData(), "user.com.apple.MobileBackup", &value, 1) == 1 && value == 1;
}

TEST_F(CommonUtilFolders, FoldersSitUnderTheSandboxAndAreCreated)
{
    const QString caches = m_home.path() + "/Library/Caches";
    EXPECT_EQ(CommonUtil::getAppLibraryDirectory(), caches);
    EXPECT_EQ(CommonUtil::getAppDocumentsDirectory(), m_home.path() + "/Documents");

    // Each case pairs the helper's returned path with the expected one; the loop also checks that
    // the folder now exists, so the helpers must create their folders as a side effect.
    const struct { QString got, want; } cases[] = {
        {CommonUtil::getAppPrivateDirectory(), caches + "/Private Documents"},
        {CommonUtil::getAppImageDirectory(), caches + "/imageFolder"},
        {CommonUtil::getChatDirectory("chatImage"), m_home.path() + "/Documents/chatImage"},
        {CommonUtil::getChatDirectory("chatVoice"), m_home.path() + "/Documents/chatVoice"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.got, c.want);
        EXPECT_TRUE(QFileInfo(c.want).isDir()) << c.want.toStdString();
    }
}

TEST_F(CommonUtilFolders, LocalDirectoryIsFixedByTheFirstCall)
{
    const QString first = CommonUtil::localDirectory("updateDBImage");
    EXPECT_EQ(first, m_home.path() + "/Library/Caches/" + Environment::instance().bundleIdentifier()
                         + "/updateDBImage");
    EXPECT_TRUE(QFileInfo(first).isDir());
    // The name only matters on the first call: "other" and "" both return the updateDBImage
    // folder, and no "other" folder is ever created.
    EXPECT_EQ(CommonUtil::localDirectory("other"), first);
    EXPECT_EQ(CommonUtil::localDirectory(""), first);
    EXPECT_FALSE(QFileInfo::exists(m_home.path() + "/Library/Caches/" +
                                   Environment::instance().bundleIdentifier() + "/other"));
}

TEST_F(CommonUtilFolders, LocalDirectoryWithAnEmptyFirstNameIsTheDefaultDocument)
{
    // An empty first name gives defaultDocument directly under Caches, with no bundle-identifier
    // level, and a later real name does not change it.
    EXPECT_EQ(CommonUtil::localDirectory(""), m_home.path() + "/Library/Caches/defaultDocument");
    EXPECT_EQ(CommonUtil::localDirectory("updateDBImage"), m_home.path() + "/Library/Caches/defaultDocument");
}

TEST_F(CommonUtilFolders, ExistenceIgnoresTheFolderFlag)
{
    const QString file = m_home.path() + "/Documents/plain.txt";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Passing true for a plain file still reports it as existing, so the flag does not restrict
    // the result to folders.
    EXPECT_TRUE(CommonUtil::isFileOrDirExistAtPath(file, true));
    EXPECT_TRUE(CommonUtil::isFileOrDirExistAtPath(file, false));
    EXPECT_TRUE(CommonUtil::isFileOrDirExistAtPath(m_home.path(), false));
    EXPECT_FALSE(CommonUtil::isFileOrDirExistAtPath(m_home.path() + "/missing", true));
    // An empty path counts as not existing.
    EXPECT_FALSE(CommonUtil::isFileOrDirExistAtPath("", false));
}

TEST_F(CommonUtilFolders, BackupExclusionIsSetWhereTheFileSystemAllows)
{
    const QString dir = CommonUtil::getAppPrivateDirectory();
    const bool set = CommonUtil::addSkipBackupAttributeToItemAtURL(QUrl::fromLocalFile(dir));
    // The return value is compared with the attribute actually read back, so this passes both
    // where user attributes are supported and where they are not, provided the function reports
    // false in the latter case.
    EXPECT_EQ(set, hasBackupExclusion(dir));
    EXPECT_FALSE(CommonUtil::addSkipBackupAttributeToItemAtURL(
        QUrl::fromLocalFile(m_home.path() + "/no/such/item")));
}

} // namespace
