#!/usr/bin/env bash
# One door: only the file rules' room (src/files/ownFiles.cpp) writes, renames, removes or changes
# the mode of a file or folder. Fails, naming each place, where code elsewhere in src/ or include/
# calls a file-changing function itself. A call on what is not a file of the client's (a pipe to
# the host, a buffer in memory) is let through by a comment "own-files: <why>" on the line above
# the statement, or above a function, for all of that function.
set -u
top=${1:?the checkout}
files=$(find "$top/src" "$top/include" -type f \( -name '*.cpp' -o -name '*.h' \) \
        ! -path "$top/src/files/ownFiles.cpp" ! -path "$top/src/files/ownFiles.h" | sort)
exec env TOP="$top" perl -e '
my @patterns = (
    qr/\bQSaveFile\b/,
    qr/\bQTemporaryFile\b/,
    qr/\bQFile::(?:remove|rename|setPermissions|copy|link|resize|moveToTrash)\s*\(/,
    qr/(?:\.|->)\s*remove\s*\(\s*\)/,
    qr/(?:\.|->)\s*(?:rename|setPermissions|moveToTrash)\s*\(/,
    qr/(?:\.|->|\bQDir::)\s*(?:removeRecursively|rmdir|rmpath|mkpath|mkdir)\s*\(/,
    qr/\bQDir\s*\([^;]*?\)\s*\.\s*(?:remove|rename)\s*\(/,
    qr/(?:(?<!\w)::\s*|(?:^|[;{}(!=,&|]|\breturn)\s*)(?:unlink|unlinkat|rename|renameat2?|chmod|fchmod|fchmodat|chown|fchown|lchown|truncate|ftruncate|mkdir|mkdirat|rmdir|link|linkat|symlink|symlinkat|mkfifo|mknod|mkdtemp|mkstemp|creat)\s*\(/m,
    qr/(?<![\w.>])(?:::\s*)?open(?:at)?\s*\([^;]*?\bO_(?:WRONLY|RDWR|CREAT|TRUNC|APPEND)\b/,
    qr/(?:\.|->)\s*open\s*\([^;]*?\b(?:QIODevice|QFile|QFileDevice)::(?:WriteOnly|ReadWrite|Append|Truncate|NewOnly)\b/,
    qr/\bfopen\s*\(|\bstd::(?:o?fstream)\b|\bstd::filesystem::(?:remove|rename|create_director|permissions|copy|resize_file)/,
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
    for my $pattern (@patterns) {
        while ($text =~ /$pattern/g) {
            my $line = 1 + (substr($text, 0, $-[0]) =~ tr/\n//);
            next if $allowed{$line};
            my $shown = $lines[$line - 1];
            $shown =~ s/^\s+|\s+$//g;
            my $name = $file;
            $name =~ s{^\Q$ENV{TOP}\E/}{};
            print "$name:$line: changes a file outside the file rules (src/files/ownFiles.cpp): $shown\n";
            ++$found;
        }
    }
}
if ($found) {
    print "$found raw file change(s) outside the file rules; call the functions of src/files/ownFiles.h\n";
    exit 1;
}
print "every file change goes through the file rules\n";
' $files
