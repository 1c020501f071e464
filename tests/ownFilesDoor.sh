#!/usr/bin/env bash
# One door: only the file rules' room (every file in src/files/) writes, renames, removes or
# changes the mode or times of a file or folder, makes or removes a local socket's file, opens a
# file to read it, and only there do Qt's own writers work on files (a settings object, which
# saves, locks and makes temporary files and folders; a lock file; an SQLite database, which
# writes its journals beside it). Fails, naming each place, where C++ elsewhere (src/, include/,
# qml/, demo/, platform/) does so itself, whatever the form: a C or C++ library call, a
# std::filesystem call through a namespace alias, a Qt file object's member or static function, an
# open whose flags or mode come from a variable, a program started (it could run rm), a local
# server's listen or removal, or Qt's standard paths where asking makes a folder (the runtime
# folder). A read outside the room is named too: an open there could wait for ever on a pipe or
# act on a device, which the door's openToRead never opens. A call on what is not a file of the
# user's (a pipe to the host, a buffer in memory, a resource built into the program, the
# system's own tables, a program that changes none of its files) is let through by a comment
# "own-files: <why>" on the line above the statement, or above a function, for all of that
# function.
#
# What cannot be a door, and so is not looked for: write() and read() and their kin on a
# descriptor, and a Qt file opened on one (an open made it, and the open is looked for).
set -u
top=${1:?the checkout}
room=src/files/
files=()
while IFS= read -r file; do
    case "$file" in "$top/$room"*) continue ;; esac
    files+=("$file")
done < <(find "$top/src" "$top/include" "$top/qml" "$top/demo" "$top/platform" -type f \
             \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.cc' -o -name '*.hpp' \) \
             2>/dev/null | sort)
exec env TOP="$top" perl -e '
# Flags of an open that only reads; anything else (a write flag, a variable) is a change.
my $readFlag = qr/(?:O_RDONLY|O_CLOEXEC|O_NONBLOCK|O_NOFOLLOW|O_DIRECTORY|O_PATH|O_NOCTTY|O_LARGEFILE|0)/;
my $readFlags = qr/(?:$readFlag|\(\s*\w+\s*\?\s*$readFlag\s*:\s*$readFlag\s*\)|\||\s)+/;
# Modes of a Qt open that only reads.
my $readModes = qr/(?:(?:QIODevice|QIODeviceBase|QFile|QFileDevice|QSaveFile)::(?:ReadOnly|Text|Unbuffered|ExistingOnly)|\||\s)+/;
my @patterns = (
    # A program started: it could change any file (rm, mv, chmod).
    qr/(?:(?<![\w.>:])(?:std)?::|(?<![\w.>:]))(?:system|popen|execl|execlp|execle|execv|execvp|execvpe|execve|posix_spawnp?|fork|vfork)\s*\(/,
    qr/\bQProcess\s+\w+\s*[;({]|\bQProcess\s*[({]|\bnew\s+QProcess\b|\bQProcess::(?:execute|startDetached)\s*\(/,
    # C++ streams that write.
    qr/\bstd::(?:w?o?fstream|basic_o?fstream|w?filebuf|basic_filebuf)\b/,
    # Qt file objects that write, lock or make files or folders, and Qt'"'"'s own writers.
    qr/\b(?:QSaveFile|QTemporaryFile|QTemporaryDir|QLockFile|QImageWriter|QPdfWriter|QTextDocumentWriter)\b/,
    qr/\bQSettings\b(?!\s*::)/,
    qr/\bsetDatabaseName\s*\(/,
    qr/\bQStandardPaths::RuntimeLocation\b/,
    # Removing the name of a local server removes its socket file.
    qr/\bQLocalServer::removeServer\s*\(/,
    qr/\bQFile::(?:remove|rename|setPermissions|copy|link|resize|moveToTrash|setFileTime)\s*\(/,
    qr/(?:\.|->|\bQDir::)\s*(?:removeRecursively|rmdir|rmpath|mkpath|mkdir)\s*\(/,
    qr/(?:\.|->)\s*(?:rename|setPermissions|moveToTrash|setFileTime)\s*\(/,
    qr/\bQDir\s*\([^;]*?\)\s*\.\s*(?:remove|rename)\s*\(/,
    qr/(?:\.|->)\s*remove\s*\(\s*\)/,
    qr/(?<![\w.>])(?:::\s*)?open(?:at|64)?\s*\([^;]*?\bO_(?:WRONLY|RDWR|CREAT|TRUNC|APPEND|TMPFILE)\b/,
    qr/(?:\.|->)\s*open\s*\([^;]*?\b(?:QIODevice|QIODeviceBase|QFile|QFileDevice|QSaveFile)::(?:WriteOnly|ReadWrite|Append|Truncate|NewOnly)\b/,
);
my $found = 0;
for my $file (@ARGV) {
    open(my $in, "<", $file) or die "$file: $!";
    my @lines = <$in>;
    close $in;
    # Lines let through: after a marker, its statement, or the whole function it stands above.
    my %allowed;
    for (my $i = 0; $i < @lines; ++$i) {
        next unless $lines[$i] =~ m{//\s*own-files:};
        my $j = $i + 1;
        if ($j < @lines && $lines[$j] =~ /^\S/) {
            for (; $j < @lines; ++$j) { $allowed{$j + 1} = 1; last if $lines[$j] =~ /^\}/; }
        } else {
            for (; $j < @lines; ++$j) { $allowed{$j + 1} = 1; last if $lines[$j] =~ /;/; }
        }
    }
    # Comments and strings removed, lines kept.
    my $text = join("", @lines);
    $text =~ s{//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"}{ my $m = $&; $m =~ s/[^\n]/ /g; $m }gse;
    $text =~ s{^[ \t]*#[^\n]*}{ my $m = $&; $m =~ s/[^\n]/ /g; $m }gme;
    my @found;
    my %reads;
    my $report = sub {
        my ($at) = @_;
        my $line = 1 + (substr($text, 0, $at) =~ tr/\n//);
        push @found, $line unless $allowed{$line};
    };
    my $reportRead = sub {
        my ($at) = @_;
        my $line = 1 + (substr($text, 0, $at) =~ tr/\n//);
        return if $allowed{$line};
        push @found, $line;
        $reads{$line} = 1;
    };
    for my $pattern (@patterns) {
        while ($text =~ /$pattern/g) { $report->($-[0]); }
    }
    # C and POSIX calls, also as ::name and std::name (not a member, nor another class'"'"'s
    # function of the same name), with an argument; a declaration of a function of that name
    # (a type before it) is none.
    while ($text =~ /(?:(?<![\w.>:])(?:std)?::|(?<![\w.>:]))(?:unlink|unlinkat|remove|rename|renameat2?|chmod|fchmod|fchmodat|chown|fchown|lchown|fchownat|truncate|ftruncate|mkdir|mkdirat|rmdir|link|linkat|symlink|symlinkat|mkfifo|mkfifoat|mknod|mknodat|mkdtemp|mkstemps?|mkostemps?|creat|tmpfile|utime|utimes|utimensat|futimens|futimes|lutimes|fopen|freopen|fdopen)\s*\(\s*[^)\s]/g) {
        my $at = $-[0];
        my $before = substr($text, $at >= 60 ? $at - 60 : 0, $at >= 60 ? 60 : $at);
        next if $before =~ /(?:^|[\s(,;{}])(?!(?:return|else|do|case|co_return|throw)\b)[A-Za-z_][\w:<>]*[\s*&]+$/
            && $before !~ /[=(,!?:]\s*$/;
        $report->($at);
    }
    # std::filesystem and every name given to it: its changing functions; a using-directive
    # would hide them all.
    my @fs = ("std::filesystem");
    while ($text =~ /\bnamespace\s+(\w+)\s*=\s*(?:::)?std::filesystem\b/g) { push @fs, $1; }
    my $fsNames = join("|", map { quotemeta } @fs);
    while ($text =~ /\b(?:$fsNames)::(?:remove|remove_all|rename|create_directory|create_directories|create_symlink|create_directory_symlink|create_hard_link|copy|copy_file|copy_symlink|resize_file|permissions|last_write_time)\s*\(/g) {
        $report->($-[0]);
    }
    while ($text =~ /\busing\s+namespace\s+(?:::)?std::filesystem\b/g) { $report->($-[0]); }
    # Qt file objects by name (declared, or given as a parameter): a member that changes the
    # file, and an open whose mode is anything but reading (a write mode, or a variable).
    my %qfiles;
    while ($text =~ /\b(?:QFile|QFileDevice|QSaveFile|QTemporaryFile)\b\s*(?:\*|&)?\s*(\w+)\s*[\(\{;,=)]/g) { $qfiles{$1} = 1; }
    while ($text =~ /\bstd::(?:unique_ptr|shared_ptr|optional)<\s*(?:QFile|QFileDevice)\s*>\s*(\w+)/g) { $qfiles{$1} = 1; }
    my %qdirs;
    while ($text =~ /\bQDir\b\s*(?:\*|&)?\s*(\w+)\s*[\(\{;,=)]/g) { $qdirs{$1} = 1; }
    for my $name (keys %qfiles) {
        while ($text =~ /\b\Q$name\E\s*(?:\.|->)\s*(?:copy|link|resize|remove|rename|setPermissions|setFileTime|moveToTrash)\s*\(/g) {
            $report->($-[0]);
        }
        while ($text =~ /\b\Q$name\E\s*(?:\.|->)\s*open\s*(\(((?:[^()]++|(?1))*)\))/g) {
            my ($at, $arguments) = ($-[0], $2);
            my @parts = split(/,(?![^(]*\))/, $arguments);
            # On a descriptor: the open that made it is the one looked at.
            if (@parts >= 2) {
                $report->($at) unless $parts[1] =~ /^$readModes$/;
            } elsif ($arguments =~ /^$readModes$/) {
                $reportRead->($at);
            } else {
                $report->($at);
            }
        }
    }
    # A local server makes its socket file where it listens.
    my %servers;
    while ($text =~ /\bQLocalServer\b\s*(?:\*|&)?\s*(\w+)\s*[\(\{;,=)]/g) { $servers{$1} = 1; }
    for my $name (keys %servers) {
        while ($text =~ /\b\Q$name\E\s*(?:\.|->)\s*listen\s*\(/g) { $report->($-[0]); }
    }
    for my $name (keys %qdirs) {
        while ($text =~ /\b\Q$name\E\s*(?:\.|->)\s*(?:remove|rename)\s*\(/g) { $report->($-[0]); }
    }
    # The system'"'"'s ::open() and ::openat() whose flags only read are let through; any other
    # flags (a write flag, or a variable) are a change.
    while ($text =~ /(?<![\w.>:])::\s*(open(?:at|64)?)\s*(\(((?:[^()]++|(?2))*)\))/g) {
        my ($at, $call, $arguments) = ($-[0], $1, $3);
        my @parts = split(/,(?![^(]*\))/, $arguments);
        my $flags = $call eq "openat" ? $parts[2] : $parts[1];
        next unless defined $flags;
        if ($flags =~ /^$readFlags$/) {
            $reportRead->($at);
        } else {
            $report->($at);
        }
    }
    # C++ streams that read.
    while ($text =~ /\bstd::(?:w?ifstream|basic_ifstream)\b/g) { $reportRead->($-[0]); }
    my %seen;
    for my $line (sort { $a <=> $b } grep { !$seen{$_}++ } @found) {
        my $shown = $lines[$line - 1];
        $shown =~ s/^\s+|\s+$//g;
        my $name = $file;
        $name =~ s{^\Q$ENV{TOP}\E/}{};
        if ($reads{$line}) {
            print "$name:$line: reads a file outside the file rules (openToRead, src/files/ownFiles.h): $shown\n";
        } else {
            print "$name:$line: changes a file outside the file rules (src/files/ownFiles.cpp): $shown\n";
        }
        ++$found;
    }
}
if ($found) {
    print "$found raw file change(s) or read(s) outside the file rules; call the functions of src/files/ownFiles.h\n";
    exit 1;
}
print "every file change and read goes through the file rules\n";
' "${files[@]}"
