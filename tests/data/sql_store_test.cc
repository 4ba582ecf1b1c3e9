// What only the database store does: tables made from the dictionary, other
// terminals on the same rows, a lost connection, texts that must stay data.
#include "data/sql_store.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "data/sql_copy.h"

#include "data/data_file.h"
#include "data/record_buffer.h"
#include "runtime/errors.h"
#include "runtime/messages.h"
#include "runtime/str_stack.h"
#include "sql_fixture.h"

namespace gestor {
namespace {

TEST_F(SqlFileTest, TablesAndIndexesFollowTheDictionary) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  OtherTerminal other(*cluster_, database_->name());
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(other.Query("SELECT string_agg(column_name || ':' || coalesce(character_maximum_length, 0)::text, ',' "
                        "ORDER BY ordinal_position) FROM information_schema.columns WHERE table_name = 'arts'"),
            "rec:0,code:6,name:10,family:4,price:10");
  EXPECT_EQ(other.Query("SELECT string_agg(indexname, ',' ORDER BY indexname) FROM pg_indexes "
                        "WHERE tablename = 'arts' AND indexname <> 'arts_pkey'"),
            "arts_k1,arts_k2,arts_k3");
  // The key of two slices is one expression, in byte order.
  EXPECT_NE(other.Query("SELECT indexdef FROM pg_indexes WHERE indexname = 'arts_k3'").find("(family)::text || (code)::text"),
            std::string::npos);
}

TEST_F(SqlFileTest, TextsStayDataAndSortByTheirBytes) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  const std::string hostile = "x'); DROP";
  ASSERT_EQ(Put("1", hostile), kOk);
  ASSERT_EQ(Put("2", "\xF1" "and\xFA"), kOk);   // Latin-1 letters
  ASSERT_EQ(Put("3", "zz"), kOk);
  EXPECT_EQ(Walk(2), (std::vector<std::string>{"1", "3", "2"}));   // 0xF1 after 'z'
  ASSERT_EQ(FileFind(kArts, 2, StrOf(hostile), 0), kStatusFound);
  EXPECT_EQ(Field(2), hostile + " ");
  ASSERT_EQ(FileFind(kArts, 2, "\xF1", 0), kStatusFound);
  EXPECT_EQ(Field(2), "\xF1" "and\xFA     ");
  OtherTerminal other(*cluster_, database_->name());
  EXPECT_EQ(other.Query("SELECT count(*) FROM arts"), "3");
}

TEST_F(SqlFileTest, AnotherTerminalsSaveIsNeverOverwritten) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  ASSERT_EQ(Put("1", "Mine"), kOk);
  OtherTerminal other(*cluster_, database_->name());
  // Saved by the other terminal since this one read it: with other values,
  // or with the same ones again (the row's version tells, not its values).
  for (const char* theirs : {"Theirs    ", "Mine      "}) {
    SCOPED_TRACE(theirs);
    ASSERT_EQ(FileFind(kArts, 1, "1", 0), kStatusFound);
    ASSERT_EQ(other.Query(std::string("UPDATE arts SET name = '") + theirs + "' WHERE code = '1     '"), "");
    EXPECT_EQ(SetField(kArts, 2, "Changed"), kOk);
    IncidentClear();
    EXPECT_EQ(FileUpdate(kArts), kErrPermission);
    EXPECT_NE(IncidentText().str().find("Modificado por otro usuario: arts"), std::string::npos);
    EXPECT_TRUE(FileChangedElsewhere(kArts));
    EXPECT_EQ(other.Query("SELECT name FROM arts"), theirs);
    EXPECT_EQ(FileDelete(kArts, 0), kErrPermission);
    EXPECT_TRUE(FileChangedElsewhere(kArts));
  }
  // Read again, the record can be changed, and changed again.
  ASSERT_EQ(FileFind(kArts, 1, "1", 0), kStatusFound);
  EXPECT_FALSE(FileChangedElsewhere(kArts));
  EXPECT_EQ(SetField(kArts, 2, "Changed"), kOk);
  EXPECT_EQ(FileUpdate(kArts), kOk);
  EXPECT_EQ(SetField(kArts, 2, "Twice"), kOk);
  EXPECT_EQ(FileUpdate(kArts), kOk);
  EXPECT_EQ(other.Query("SELECT name FROM arts"), "Twice     ");
  // A record the other terminal deleted is refused too, not brought back.
  ASSERT_EQ(other.Query("DELETE FROM arts"), "");
  EXPECT_EQ(SetField(kArts, 2, "Again"), kOk);
  EXPECT_EQ(FileUpdate(kArts), kErrPermission);
  EXPECT_TRUE(FileChangedElsewhere(kArts));
  EXPECT_EQ(other.Query("SELECT count(*) FROM arts"), "0");
}

TEST_F(SqlFileTest, ARowHeldByAnotherSaveIsInUseAfterTheLockTimeout) {
  SqlTarget quick = database_->Target();
  quick.lock_timeout_ms = 50;
  ASSERT_EQ(SqlConnect(quick), kOk);
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  ASSERT_EQ(Put("1", "Mine"), kOk);
  OtherTerminal other(*cluster_, database_->name());
  ASSERT_EQ(other.Query("BEGIN"), "");
  ASSERT_EQ(other.Query("SELECT name FROM arts FOR UPDATE"), "Mine      ");
  ASSERT_EQ(FileFind(kArts, 1, "1", 0), kStatusFound);
  EXPECT_EQ(SetField(kArts, 2, "Changed"), kOk);
  IncidentClear();
  EXPECT_EQ(FileUpdate(kArts), kErrPermission);
  EXPECT_NE(IncidentText().str().find("En uso: arts"), std::string::npos);
  EXPECT_FALSE(FileChangedElsewhere(kArts));   // nothing to read again: it waits for the other save
  // Inside a save the same holds for reading a record to update it.
  ASSERT_EQ(SqlBegin(), kOk);
  EXPECT_EQ(FileFind(kArts, 1, "1", 0), kErrPermission);
  EXPECT_EQ(SqlEnd(kOk), kErrSql);
  ASSERT_EQ(other.Query("ROLLBACK"), "");
  ASSERT_EQ(FileFind(kArts, 1, "1", 0), kStatusFound);
  EXPECT_EQ(SetField(kArts, 2, "Changed"), kOk);
  EXPECT_EQ(FileUpdate(kArts), kOk);
}

TEST_F(SqlFileTest, ARecordReadInASaveIsHeldUntilItEnds) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  ASSERT_EQ(Put("1", "Mine"), kOk);
  OtherTerminal other(*cluster_, database_->name());
  ASSERT_EQ(other.Query("SET lock_timeout = '50ms'"), "");
  ASSERT_EQ(SqlBegin(), kOk);
  ASSERT_EQ(FileFind(kArts, 1, "1", 0), kStatusFound);
  // The other terminal's save waits for this one ...
  EXPECT_EQ(other.Query("UPDATE arts SET name = 'Theirs    '"), "ERROR");
  EXPECT_EQ(SetField(kArts, 2, "Changed"), kOk);
  EXPECT_EQ(FileUpdate(kArts), kOk);
  EXPECT_EQ(SqlEnd(kOk), kOk);
  // ... and goes through after it, on the values it left.
  EXPECT_EQ(other.Query("UPDATE arts SET name = trim(name) || 'X' || repeat(' ', 2)"), "");
  EXPECT_EQ(other.Query("SELECT name FROM arts"), "ChangedX  ");
  // Outside a save, reading holds nothing.
  ASSERT_EQ(FileFind(kArts, 1, "1", 0), kStatusFound);
  EXPECT_EQ(other.Query("UPDATE arts SET name = 'Theirs    '"), "");
}

TEST_F(SqlFileTest, BrowsingAfterAMomentShowsWhatAnotherTerminalChangedOrDeleted) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  for (const char* code : {"1", "2", "3", "4"}) ASSERT_EQ(Put(code, std::string("Art ") + code), kOk);
  OtherTerminal other(*cluster_, database_->name());
  SelectKey(kArts, 1);
  ASSERT_EQ(FileMove(kArts, kActTop), kStatusFound);   // rows 2 to 4 fetched ahead
  ASSERT_EQ(other.Query("UPDATE arts SET name = 'Changed   ' WHERE code = '2     '"), "");
  ASSERT_EQ(other.Query("DELETE FROM arts WHERE code = '3     '"), "");
  std::this_thread::sleep_for(std::chrono::milliseconds(700));   // the clerk looks at record 1
  ASSERT_EQ(FileMove(kArts, kActNext), kStatusFound);
  EXPECT_EQ(Field(2), "Changed   ");
  ASSERT_EQ(FileMove(kArts, kActNext), kStatusFound);
  EXPECT_EQ(Code(), "4");
}

TEST_F(SqlFileTest, ALockedOpeningOfAnotherRunKeepsThisOneOut) {
  OtherTerminal other(*cluster_, database_->name());
  ASSERT_EQ(FileOpen(kArts, kOpenLocked), kOk);   // makes the table and the lock rows
  EXPECT_EQ(other.Query("SELECT count(*) FROM gestor_locks WHERE name = 'arts'"), "1");
  ASSERT_EQ(FileClose(kArts), kOk);
  EXPECT_EQ(other.Query("SELECT count(*) FROM gestor_locks"), "0");
  // A live run elsewhere holds it; the row outlives any one transaction or
  // server session, so a pooled connection keeps it too.
  ASSERT_EQ(other.Query("INSERT INTO gestor_locks (name, holder) VALUES ('arts', 'till-2:4242')"), "");
  EXPECT_EQ(FileOpen(kArts, kOpenLocked), kErrPermission);
  EXPECT_EQ(FileOpenMode(kArts), 0);
  EXPECT_EQ(FileOpen(kArts, kOpenCurrent), kOk);   // unlocked openings do not ask
  ASSERT_EQ(FileClose(kArts), kOk);
  // Removed on purpose (the holder is known to be gone), it is free.
  FileUnlock(kArts);
  ASSERT_EQ(FileOpen(kArts, kOpenLocked), kOk);
  ASSERT_EQ(FileClose(kArts), kOk);
  // A run of this machine that has ended left it behind: taken over.
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  int status = 0;
  ASSERT_EQ(waitpid(ended, &status, 0), ended);
  ASSERT_EQ(other.Query("INSERT INTO gestor_locks (name, holder) VALUES ('arts', '" + std::string(host) + ":" +
                        std::to_string(ended) + "')"),
            "");
  EXPECT_EQ(FileOpen(kArts, kOpenLocked), kOk);
  EXPECT_EQ(other.Query("SELECT holder FROM gestor_locks"), std::string(host) + ":" + std::to_string(getpid()));
}

TEST_F(SqlFileTest, ALostConnectionInASaveWritesNothing) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  ASSERT_EQ(Put("1", "Before"), kOk);
  OtherTerminal other(*cluster_, database_->name());
  SqlResult pid;
  ASSERT_EQ(SqlRun("SELECT pg_backend_pid()", {}, &pid), kOk);
  const std::string backend(pid.Value(0, 0));

  ASSERT_EQ(SqlBegin(), kOk);
  ASSERT_EQ(Put("2", "Half"), kOk);
  ASSERT_EQ(other.Query("SELECT pg_terminate_backend(" + backend + ")"), "t");
  IncidentClear();
  EXPECT_EQ(Put("3", "Other half"), kErrSql);
  {
    StackFrame frame;
    EXPECT_NE(IncidentText().str().find(Msg("0021").str()), std::string::npos);
  }
  EXPECT_EQ(SqlEnd(kOk), kErrSql);   // the save fails whole
  EXPECT_EQ(other.Query("SELECT string_agg(trim(code), ',' ORDER BY code) FROM arts"), "1");
  // The next operation connects again.
  EXPECT_EQ(FileFind(kArts, 1, "1", 0), kStatusFound);
  EXPECT_EQ(Field(2), "Before    ");
}

TEST_F(SqlFileTest, ATableOfAnotherShapeIsRefused) {
  OtherTerminal other(*cluster_, database_->name());
  ASSERT_EQ(other.Query("CREATE TABLE arts (rec bigint PRIMARY KEY, code varchar(6), name varchar(99), "
                        "family varchar(4), price varchar(10))"),
            "");
  IncidentClear();
  EXPECT_EQ(FileOpen(kArts, kOpenCurrent), kErrSql);
  {
    StackFrame frame;
    EXPECT_NE(IncidentText().str().find(Msg("0054").str() + ": arts"), std::string::npos);
  }
  EXPECT_EQ(FileOpenMode(kArts), 0);
}

TEST_F(SqlFileTest, CopyToTheDatabaseAndBackRecordByRecord) {
  const std::string a = "1     Anilla    F1        1.00";
  const std::string gone = "\x1B" + std::string(kArtsLen - 1, ' ');
  const std::string c = "3     Cuerda    F2        2.50";
  WriteHost("data/arts.FD", a + gone + c);
  WriteHost("data/arts.DIR", "");
  std::vector<CopiedFile> done;
  ASSERT_EQ(DataCopy(CopyWay::kToDatabase, &done), kOk);
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0].records, 2u);   // the deleted record stays behind
  EXPECT_TRUE(done[1].skipped);     // LINES has no data file
  OtherTerminal other(*cluster_, database_->name());
  EXPECT_EQ(other.Query("SELECT string_agg(rec || ':' || trim(name), ',' ORDER BY rec) FROM arts"),
            "0:Anilla,2:Cuerda");   // record numbers kept
  // The file works on the database, and new records come after the copied ones.
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_EQ(Walk(2), (std::vector<std::string>{"1", "3"}));
  ASSERT_EQ(Put("4", "Dado"), kOk);
  EXPECT_EQ(FileRecordNumber(kArts), 3u);

  ASSERT_EQ(DataCopy(CopyWay::kToFiles, &done), kOk);
  EXPECT_EQ(FileOpenMode(kArts), 0);   // closed for the copy
  EXPECT_EQ(done[0].records, 3u);
  EXPECT_EQ(ReadHost("data/arts.FD"), a + c + "4     Dado      F1        1.00");
  EXPECT_FALSE(HostExists("data/arts.DIR"));   // rebuilt from the records at the next open
  SqlDisconnect();
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_EQ(Walk(2), (std::vector<std::string>{"1", "3", "4"}));
  // Without a database there is nothing to copy to.
  EXPECT_EQ(DataCopy(CopyWay::kToDatabase, &done), kErrSql);
}

}  // namespace
}  // namespace gestor
