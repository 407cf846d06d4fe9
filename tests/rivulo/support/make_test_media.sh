#!/usr/bin/env bash
# Makes the media the player tests decode, with the ffmpeg program, into $1.
#
# Every picture carries its frame number in a band at the top: ten blocks, one
# bit each (least significant on the left), white for 1 and black for 0. Below
# the band the left half is red and the right half blue; in the clips that
# stand for "the other part" (after a format change, after a live
# discontinuity) the lower part is green instead.
set -euo pipefail
out=${1:?usage: make_test_media.sh <output dir>}
mkdir -p "$out"
cd "$out"

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

band='lt(Y/H,0.1334)'
bits="if(bitand(N,pow(2,floor(X/W*10))),235,16)"
# pattern <size> <seconds> [green]: the lavfi source of the numbered picture.
pattern() {
    local size=$1 seconds=$2 lower_y lower_cb lower_cr
    if [ "${3:-}" = green ]; then
        lower_y=145 lower_cb=54 lower_cr=34
    else
        lower_y="if(lt(X/W,0.5),81,41)" lower_cb="if(lt(X/W,0.5),90,240)" lower_cr="if(lt(X/W,0.5),240,110)"
    fi
    echo "color=c=black:s=${size}:r=25:d=${seconds},format=yuv420p,geq=lum='if(${band},${bits},${lower_y})':cb='if(${band},128,${lower_cb})':cr='if(${band},128,${lower_cr})'"
}
# Two tones: 440 Hz on the left, 660 Hz on the right.
tones() { echo "aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*660*t):s=${1}:d=${2}:c=stereo"; }
x264=(-c:v libx264 -preset ultrafast -g 25 -x264-params repeat-headers=1)
# The index first, so a player reading over HTTP need not jump to the end.
faststart=(-movflags +faststart)

# Numbered pictures with two tones, 4 s.
ff -f lavfi -i "$(pattern 160x120 4)" -f lavfi -i "$(tones 44100 4)" "${x264[@]}" -c:a aac -b:a 96k -shortest "${faststart[@]}" pattern.mp4
# The same pictures and tones, 2 s, under a name without extension, as many
# stream addresses are: a test that plays it to its end waits half as long.
ff -f lavfi -i "$(pattern 160x120 2)" -f lavfi -i "$(tones 44100 2)" "${x264[@]}" -c:a aac -b:a 96k -shortest "${faststart[@]}" -f mp4 pattern
# The same clip with its index (moov) after the media, as a recording is
# written unless told otherwise: read from start to end, it needs a jump back.
ff -i pattern.mp4 -c copy index_at_end.mp4
# The same clip with its index at the end, cut off half-way: the index never
# came (a download that broke off before its end).
head -c $(( $(stat -c %s index_at_end.mp4) / 2 )) index_at_end.mp4 > cut_before_index.mp4
# The same clip cut off right after its index: the media it names is not there.
mdat_at=$(grep -obUa mdat pattern.mp4 | head -n 1 | cut -d: -f1)
head -c $((mdat_at + 4)) pattern.mp4 > cut_after_index.mp4
# A 30 s recording cut off about a second in: its index names all 30 s, the
# file holds only the first moments (a download that broke off).
ff -f lavfi -i "color=c=blue:s=64x48:r=10:d=30" -f lavfi -i "$(tones 22050 30)" "${x264[@]}" -c:a aac -b:a 32k \
   -shortest "${faststart[@]}" whole_30s.mp4
mdat_at=$(grep -obUa mdat whole_30s.mp4 | head -n 1 | cut -d: -f1)
size=$(stat -c %s whole_30s.mp4)
head -c $((mdat_at + (size - mdat_at) / 30)) whole_30s.mp4 > cut_midway.mp4
rm whole_30s.mp4
# Pictures only, 2 s.
ff -f lavfi -i "$(pattern 160x120 2)" "${x264[@]}" "${faststart[@]}" video_only.mp4
# Sound only: 1 kHz, mono at 22050 Hz, 2 s.
ff -f lavfi -i "aevalsrc=0.5*sin(2*PI*1000*t):s=22050:d=2:c=mono" -c:a aac -b:a 64k "${faststart[@]}" tone.m4a

# A format change mid-stream: 160x120 with stereo 44.1 kHz, then 320x240
# (green) with mono 22.05 kHz, timestamps running on.
ff -f lavfi -i "$(pattern 160x120 1.52)" -f lavfi -i "$(tones 44100 1.52)" "${x264[@]}" -c:a aac -shortest \
   -f mpegts part_a.ts
ff -f lavfi -i "$(pattern 320x240 1.52 green)" -f lavfi -i "aevalsrc=0.5*sin(2*PI*880*t):s=22050:d=1.52:c=mono" \
   "${x264[@]}" -c:a aac -shortest -output_ts_offset 1.52 -f mpegts part_b.ts
cat part_a.ts part_b.ts > format_change.ts
rm part_a.ts part_b.ts

# Audio that starts 3 s after the pictures (5 s of pictures, 2 s of sound).
ff -f lavfi -i "$(pattern 160x120 5)" -itsoffset 3 -f lavfi -i "$(tones 48000 2)" -map 0:v -map 1:a \
   "${x264[@]}" -c:a aac late_audio.mkv

# A white flash and a 1 kHz beep at the start of every second, 4 s.
ff -f lavfi -i "color=c=black:s=160x120:r=25:d=4,format=yuv420p,geq=lum='if(eq(mod(N,25),0),235,16)':cb=128:cr=128" \
   -f lavfi -i "aevalsrc=if(lt(mod(t\,1)\,0.04)\,0.8*sin(2*PI*1000*t)\,0):s=48000:d=4:c=mono" \
   "${x264[@]}" -c:a aac -b:a 96k -shortest "${faststart[@]}" av_sync.mp4

# HLS: a 3 s recording in 1 s segments.
mkdir -p hls_vod
ff -f lavfi -i "$(pattern 160x120 3)" -f lavfi -i "$(tones 48000 3)" "${x264[@]}" -c:a aac -shortest \
   -f hls -hls_time 1 -hls_playlist_type vod -hls_segment_filename hls_vod/seg%d.ts hls_vod/index.m3u8

# HLS master with two variants: 160x120 at 200 kbit/s and 320x240 at 800 kbit/s.
mkdir -p hls_master
ff -f lavfi -i "$(pattern 320x240 3)" -f lavfi -i "$(tones 48000 3)" \
   -filter_complex "[0:v]split=2[a][b];[a]scale=160:120[v0];[b]copy[v1]" \
   -map "[v0]" -map 1:a -map "[v1]" -map 1:a "${x264[@]}" -b:v:0 200k -b:v:1 800k -c:a aac -shortest \
   -f hls -hls_time 1 -hls_playlist_type vod -master_pl_name master.m3u8 -var_stream_map "v:0,a:0 v:1,a:1" \
   -hls_segment_filename "hls_master/v%v_%d.ts" "hls_master/v%v.m3u8"

# Segments for a live playlist: three of the usual picture, then six green
# ones whose clock restarts 1000 s later (a discontinuity).
mkdir -p live
ff -f lavfi -i "$(pattern 160x120 3)" -f lavfi -i "$(tones 48000 3)" "${x264[@]}" -c:a aac -shortest \
   -f hls -hls_time 1 -hls_list_size 0 -hls_segment_filename live/a%d.ts live/a.m3u8
ff -f lavfi -i "$(pattern 160x120 6 green)" -f lavfi -i "$(tones 48000 6)" "${x264[@]}" -c:a aac -shortest \
   -output_ts_offset 1000 -f hls -hls_time 1 -hls_list_size 0 -hls_segment_filename live/b%d.ts live/b.m3u8

# What a link may lead to that is no media: a web page under a media name,
# and subtitles alone (a format FFmpeg reads, holding neither sound nor pictures).
printf '<!doctype html><html><head><title>Not a video</title></head><body>No video here.</body></html>\n' \
   > not_media.mp4
printf '1\n00:00:00,000 --> 00:00:01,000\nNo sound, no pictures.\n' > subtitles.srt
# Plain words, which yt-dlp hands over as a direct link and FFmpeg cannot read.
printf 'Milk, eggs, bread.\n' > notes.txt
