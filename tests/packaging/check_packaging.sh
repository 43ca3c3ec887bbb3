#!/usr/bin/env bash
# Installs a finished build into a staging folder and packs it as a .deb, then checks that both
# hold what a desktop expects and that the packaged program starts.
# Usage: check_packaging.sh BUILD_DIR WORK_DIR VERSION WITH_APP(ON|OFF)
set -euo pipefail
build=$1 work=$2 version=$3 with_app=$4
id=io.github.mosaro.Mosaro
icon_sizes=(16 22 24 32 48 64 128 256)

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$work"
stage=$work/stage
cmake --install "$build" --prefix "$stage/usr" >/dev/null

expected=(usr/bin/mosaro-collage usr/share/man/man1/mosaro-collage.1.gz usr/share/doc/mosaro/copyright)
# The terminal tool's Chinese messages, where the build had msgfmt to compile them.
catalogue=usr/share/locale/zh_CN/LC_MESSAGES/mosaro-collage.mo
[ -f "$build/share/locale/zh_CN/LC_MESSAGES/mosaro-collage.mo" ] && expected+=("$catalogue")
if [ "$with_app" = ON ]; then
  expected+=(usr/bin/mosaro usr/share/man/man1/mosaro.1.gz
             "usr/share/applications/$id.desktop"
             "usr/share/metainfo/$id.metainfo.xml"
             "usr/share/icons/hicolor/scalable/apps/$id.svg")
  for s in "${icon_sizes[@]}"; do expected+=("usr/share/icons/hicolor/${s}x${s}/apps/$id.png"); done
fi
(cd "$stage" && find . -type f | sed 's|^\./||' | sort) >"$work/staged.txt"
printf '%s\n' "${expected[@]}" | sort >"$work/expected.txt"
diff -u "$work/expected.txt" "$work/staged.txt" || fail "installed files differ from the expected list"

# A PNG's width and height are the big-endian words at bytes 16 and 20; each must match its folder.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'; }
for f in "$stage"/usr/share/icons/hicolor/*x*/apps/*.png; do
  [ -e "$f" ] || continue
  folder=$(basename "$(dirname "$(dirname "$f")")")
  [ "$(png_size "$f")" = "$folder" ] || fail "$f is $(png_size "$f"), not $folder"
done

if [ "$with_app" = ON ]; then
  desktop=$stage/usr/share/applications/$id.desktop
  metainfo=$stage/usr/share/metainfo/$id.metainfo.xml
  grep -qx "Icon=$id" "$desktop" || fail "desktop file does not name the icon $id"
  grep -qx "Exec=mosaro" "$desktop" || fail "desktop file does not start mosaro"
  grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo has no release $version"
  if command -v desktop-file-validate >/dev/null; then
    # Hints count too: two main categories, for one, put the entry twice in menus.
    validation=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate"
    [ -z "$validation" ] || fail "desktop-file-validate: $validation"
  else
    echo "skipped: desktop-file-validate (desktop-file-utils) is not installed"
  fi
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
    # Checks the installed tree as a software centre reads it: metainfo, launchable and icons together.
    appstreamcli validate-tree --no-net "$stage" || fail "appstreamcli validate-tree"
  else
    echo "skipped: appstreamcli (appstream) is not installed"
  fi
fi

zcat "$stage/usr/share/man/man1/mosaro-collage.1.gz" | grep -q '^\.TH MOSARO-COLLAGE' \
  || fail "man page has no title line"
# Both usages belong to the synopsis, each as its own line; none strays into the description.
man=$(zcat "$stage/usr/share/man/man1/mosaro-collage.1.gz")
synopsis=$(sed -n '/^\.SH SYNOPSIS/,/^\.SH /p' <<<"$man")
[ "$(grep -c '^\.B mosaro-collage$' <<<"$synopsis")" = 2 ] \
  || fail "man page synopsis does not hold both usages: $synopsis"
grep -q -- '--from-dir' <<<"$synopsis" && grep -q -- '--forum' <<<"$synopsis" \
  || fail "man page synopsis lacks --from-dir or --forum: $synopsis"
! grep -Eq '^\.TP$|or:' <<<"$synopsis" || fail "man page synopsis holds an option list: $synopsis"
sed -n '/^\.SH DESCRIPTION/,/^\.SH /p' <<<"$man" | grep -q 'or:' \
  && fail "a usage line lands under DESCRIPTION"

# The package: same files as the staged install, correct control fields, and a program that starts
# from where the package puts it.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb" >"$work/cpack.log" \
  || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/deb/mosaro_"$version"_*.deb 2>/dev/null | head -n1)
if [ -z "$deb" ]; then
  fail "no mosaro_${version}_*.deb"
else
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {sub(/^\.\//, "", $6); print $6}' | sort >"$work/packed.txt"
  diff -u "$work/expected.txt" "$work/packed.txt" || fail "package files differ from the expected list"
  [ "$(dpkg-deb -f "$deb" Section)" = graphics ] || fail "package section is not graphics"
  depends=$(dpkg-deb -f "$deb" Depends)
  wanted=(libc6 libcurl4 ca-certificates)
  [ "$with_app" = ON ] && wanted+=(libqt6widgets6 qt6-qpa-plugins)
  for d in "${wanted[@]}"; do
    [[ ", $depends," == *", $d"[\ ,]* ]] || fail "Depends lacks $d: $depends"
  done
  # What colour emoji need, pulled in by a normal install.
  recommends=$(dpkg-deb -f "$deb" Recommends)
  for r in fonts-noto-color-emoji; do
    [[ ", $recommends," == *", $r"[\ ,]* ]] || fail "Recommends lacks $r: $recommends"
  done
  dpkg-deb -x "$deb" "$work/root"
  collage=$work/root/usr/bin/mosaro-collage
  "$collage" --help >/dev/null || fail "packaged mosaro-collage --help"
  "$collage" --version | grep -qF "$version" || fail "packaged mosaro-collage --version lacks $version"
  # The packaged program finds its catalogue beside itself, under a Chinese locale whether or
  # not the machine has generated it.
  if [[ " ${expected[*]} " == *" $catalogue "* ]]; then
    said=$(env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=zh_CN.UTF-8 "$collage" --bogus 2>&1 || true)
    [[ "$said" == *"未知的选项 --bogus"* ]] || fail "packaged mosaro-collage speaks no Chinese: $said"
  fi
fi

[ "$failures" -eq 0 ]
