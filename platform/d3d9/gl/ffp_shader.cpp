/*
 * Turns a description of Direct3D 9 fixed-function state into a GLSL 3.30 vertex and fragment
 * shader pair, compiles it and feeds it uniforms. FfpCache::Get is the way in: it normalizes the
 * key so that equivalent states share one byte pattern, looks it up, and on a miss generates the
 * sources and hands them to the compile callback. The generators trust what Normalize established,
 * such as which stages are sampled and which argument codes may occur. Plat_FfpApply later uploads
 * values to a compiled program, which has to be the current one, and remembers what it sent so
 * that unchanged values are skipped.
 */
#include "platform/d3d9/gl/ffp_shader.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/d3d9/gl/gl_context.h"

namespace d3dgl {
namespace {

// Direct3D numbers the generator reads.
enum : uint8_t {
    TOP_DISABLE = 1,
    TOP_SELECTARG1 = 2,
    TOP_SELECTARG2 = 3,
    TOP_MODULATE = 4,
    TOP_MODULATE2X = 5,
    TOP_MODULATE4X = 6,
    TOP_ADD = 7,
    TOP_ADDSIGNED = 8,
    TOP_ADDSIGNED2X = 9,
    TOP_SUBTRACT = 10,
    TOP_ADDSMOOTH = 11,
    TOP_BLENDDIFFUSEALPHA = 12,
    TOP_BLENDTEXTUREALPHA = 13,
    TOP_BLENDFACTORALPHA = 14,
    TOP_BLENDTEXTUREALPHAPM = 15,
    TOP_BLENDCURRENTALPHA = 16,
    TOP_PREMODULATE = 17,
    TOP_MODULATEALPHA_ADDCOLOR = 18,
    TOP_MODULATECOLOR_ADDALPHA = 19,
    TOP_MODULATEINVALPHA_ADDCOLOR = 20,
    TOP_MODULATEINVCOLOR_ADDALPHA = 21,
    TOP_BUMPENVMAP = 22,
    TOP_BUMPENVMAPLUMINANCE = 23,
    TOP_DOTPRODUCT3 = 24,
    TOP_MULTIPLYADD = 25,
    TOP_LERP = 26,
    // An argument byte holds a selector in its low four bits and two modifier flags above them.
    // For example 0x32 is the texture with both flags: its alpha replicated to rgb and then
    // complemented.
    TA_SELECTMASK = 0x0F,
    TA_DIFFUSE = 0,
    TA_CURRENT = 1,
    TA_TEXTURE = 2,
    TA_TFACTOR = 3,
    TA_SPECULAR = 4,
    TA_TEMP = 5,
    TA_CONSTANT = 6,
    TA_COMPLEMENT = 0x10,
    TA_ALPHAREPLICATE = 0x20,
    MCS_MATERIAL = 0,
    MCS_COLOR1 = 1,
    MCS_COLOR2 = 2,
    LIGHT_POINT = 1,
    LIGHT_SPOT = 2,
    LIGHT_DIRECTIONAL = 3,
    FOG_EXP = 1,
    FOG_EXP2 = 2,
    FOG_LINEAR = 3,
    // These values also index the operator table in GenerateFragment, so the order there has to
    // follow this numbering.
    CMP_NEVER = 1,
    CMP_LESS = 2,
    CMP_EQUAL = 3,
    CMP_LESSEQUAL = 4,
    CMP_GREATER = 5,
    CMP_NOTEQUAL = 6,
    CMP_GREATEREQUAL = 7,
    CMP_ALWAYS = 8,
};

// A bump stage yields a coordinate offset for the next stage instead of a colour, so several
// places treat it apart from the other operations.
bool IsBump(uint8_t op) {
    return op == TOP_BUMPENVMAP || op == TOP_BUMPENVMAPLUMINANCE;
}

// Which of ARG0, ARG1, ARG2 an operation reads.
unsigned ArgsUsed(uint8_t op) {
    // The result is a bit mask with bit n standing for ARGn: 2 is ARG1 alone, 4 is ARG2 alone, 6
    // is ARG1 and ARG2, and 7 adds ARG0. Normalize zeroes arguments whose bit is clear, so a mask
    // that is too small would lose an argument the generator prints.
    switch (op) {
    case TOP_DISABLE:
        return 0;
    case TOP_SELECTARG1:
    case TOP_PREMODULATE:
        return 2;
    case TOP_SELECTARG2:
        return 4;
    case TOP_BUMPENVMAP:
    case TOP_BUMPENVMAPLUMINANCE:
        return 0;
    case TOP_MULTIPLYADD:
    case TOP_LERP:
        return 7;
    default:
        return 6;
    }
}

// Besides explicit TA_TEXTURE arguments, some operations use the texture implicitly: the bump
// operations take their offsets from it and two blend operations take its alpha as a factor. Both
// cases have to be caught before the arguments are looked at.
bool ColourReadsTexture(const FfpStageKey& s) {
    if (IsBump(s.colorOp) || s.colorOp == TOP_BLENDTEXTUREALPHA || s.colorOp == TOP_BLENDTEXTUREALPHAPM)
        return true;
    const unsigned used = ArgsUsed(s.colorOp);
    for (int i = 0; i < 3; ++i)
        if ((used & (1u << i)) && (s.colorArg[i] & TA_SELECTMASK) == TA_TEXTURE) return true;
    return false;
}

// There is no bump test here because Normalize has already replaced a bump alpha operation with a
// pass-through before it calls this.
bool AlphaReadsTexture(const FfpStageKey& s) {
    if (s.alphaOp == TOP_BLENDTEXTUREALPHA || s.alphaOp == TOP_BLENDTEXTUREALPHAPM) return true;
    const unsigned used = ArgsUsed(s.alphaOp);
    for (int i = 0; i < 3; ++i)
        if ((used & (1u << i)) && (s.alphaArg[i] & TA_SELECTMASK) == TA_TEXTURE) return true;
    return false;
}

// Rewrites an operation to "select ARG1, which is current". The unused arguments become 0 so that
// the bytes match any other stage passed through in the same way.
void PassThrough(uint8_t& op, uint8_t (&args)[3]) {
    op = TOP_SELECTARG1;
    args[0] = args[2] = 0;
    args[1] = TA_CURRENT;
}

} // namespace

// Comparing raw bytes is valid only because the key has no padding and Normalize has given ignored
// fields fixed values. Two keys that differ in a field without effect would otherwise count as
// different programs.
bool FfpKey::operator==(const FfpKey& other) const {
    return std::memcmp(this, &other, sizeof(FfpKey)) == 0;
}

// Mixes in one byte at a time by XOR and multiplication; the unsigned overflow wraps by
// definition. It covers the same bytes as operator==, so equal keys hash equally.
size_t FfpKeyHash::operator()(const FfpKey& key) const {
    const auto* p = reinterpret_cast<const uint8_t*>(&key);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof(FfpKey); ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return static_cast<size_t>(h);
}

// Brings the key to a canonical form: out-of-range codes get a fallback and fields that cannot
// affect the shader are cleared. That keeps the number of distinct programs down and spares the
// generators from checking most codes again. The order matters, since later steps read fields
// settled by earlier ones, for example lighting after the pretransformed case has cleared it.
void FfpKey::Normalize() {
    // An alignment of 1 means that the members are byte-aligned too, so the compiler has no reason
    // to insert gaps with undefined contents.
    static_assert(alignof(FfpKey) == 1 && sizeof(FfpStageKey) == 16,
                  "the key is compared as bytes: no padding");
    // Pretransformed vertices are already in screen space, so lighting, blending, clip planes and
    // range fog drop out. Vertex fog has no eye distance to work from and becomes fog taken from
    // the specular alpha.
    if (pretransformed) {
        hasNormal = 0;
        blendWeights = 0;
        lighting = 0;
        clipPlanes = 0;
        rangeFog = 0;
        if (fogSource == kFogVertex) fogSource = kFogSpecularAlpha;
    }
    // Without lighting the colour sources and light types are never printed, so they are zeroed to
    // avoid duplicate programs.
    if (!lighting) {
        normalize = localViewer = 0;
        diffuseSource = ambientSource = specularSource = emissiveSource = 0;
        std::memset(lightType, 0, sizeof lightType);
    } else {
        // A colour source the vertex lacks falls back to the material.
        auto fix = [&](uint8_t& src) {
            if ((src == MCS_COLOR1 && !hasDiffuse) || (src == MCS_COLOR2 && !hasSpecular) || src > MCS_COLOR2)
                src = MCS_MATERIAL;
        };
        fix(diffuseSource);
        fix(ambientSource);
        fix(specularSource);
        fix(emissiveSource);
        // This comes after the fixes above so that a disabled specular term ends with one fixed
        // source whatever the vertex carries.
        if (!specularEnable) specularSource = 0;
        for (uint8_t& t : lightType)
            if (t > LIGHT_DIRECTIONAL) t = 0;
        if (!hasNormal) normalize = 0;
    }
    // The fog fields are settled as a group: an unknown source or an invalid mode turns fog off
    // altogether, and fog from specular alpha needs no mode because the factor arrives ready-made.
    if (fogSource == kFogNone || fogSource > kFogSpecularAlpha) {
        fogSource = kFogNone;
        fogMode = 0;
        rangeFog = 0;
    } else if (fogSource == kFogSpecularAlpha) {
        fogMode = 0;
        rangeFog = 0;
    } else if (fogMode < FOG_EXP || fogMode > FOG_LINEAR) {
        fogSource = kFogNone;
        fogMode = 0;
        rangeFog = 0;
    }
    // Table fog works on the depth value, so the range distance is not used with it.
    if (fogSource == kFogTable) rangeFog = 0;
    // A test that passes unconditionally becomes 0, meaning no test at all. This also keeps the
    // value at 7 or below, which the eight-entry operator table in GenerateFragment relies on.
    if (alphaFunc == CMP_ALWAYS || alphaFunc > CMP_ALWAYS) alphaFunc = 0;
    // Drops bits beyond the supported planes; with 6 planes the mask is 0x3F.
    clipPlanes &= (1u << kFfpClipPlanes) - 1;
    if (texCoordCount > kFfpStages) texCoordCount = kFfpStages;
    for (int i = 0; i < kFfpStages; ++i) {
        // Sets past the count get size 0, and a size outside 1..4 is read as two components, the
        // same choice TexInput makes by default.
        if (i >= texCoordCount)
            texCoordSize[i] = 0;
        else if (texCoordSize[i] < 1 || texCoordSize[i] > 4)
            texCoordSize[i] = 2;
    }

    // The first disabled stage ends the cascade. Stages after it are reset whatever they held, so
    // leftovers in them cannot make two keys differ.
    bool ended = false;
    for (int i = 0; i < kFfpStages; ++i) {
        FfpStageKey& s = stage[i];
        if (s.colorOp < TOP_DISABLE || s.colorOp > TOP_LERP) s.colorOp = TOP_DISABLE;
        if (ended || s.colorOp == TOP_DISABLE) {
            ended = true;
            s = FfpStageKey{};
            continue;
        }
        // Colour on, alpha off: the alpha of the stage before passes through.
        if (s.alphaOp < TOP_DISABLE || s.alphaOp > TOP_LERP || s.alphaOp == TOP_DISABLE ||
            IsBump(s.alphaOp)) {
            s.alphaOp = TOP_SELECTARG1;
            s.alphaArg[0] = s.alphaArg[2] = 0;
            s.alphaArg[1] = TA_CURRENT;
        }
        // The masks are taken after the operations have been corrected but before the texture
        // fallback below, which clears the unused arguments by itself.
        const unsigned cu = ArgsUsed(s.colorOp), au = ArgsUsed(s.alphaOp);
        for (int a = 0; a < 3; ++a) {
            // Masking comes first so that stray bits cannot survive. A selector above TA_CONSTANT
            // then turns into plain TA_CURRENT, losing its modifiers, and an argument the
            // operation does not read ends as 0.
            s.colorArg[a] &= TA_SELECTMASK | TA_COMPLEMENT | TA_ALPHAREPLICATE;
            if ((s.colorArg[a] & TA_SELECTMASK) > TA_CONSTANT) s.colorArg[a] = TA_CURRENT;
            if (!(cu & (1u << a))) s.colorArg[a] = 0;
            s.alphaArg[a] &= TA_SELECTMASK | TA_COMPLEMENT; // replicating alpha into alpha is a no-op
            if ((s.alphaArg[a] & TA_SELECTMASK) > TA_CONSTANT) s.alphaArg[a] = TA_CURRENT;
            if (!(au & (1u << a))) s.alphaArg[a] = 0;
        }
        // The dot product fills alpha as well; the alpha operation is not read.
        if (s.colorOp == TOP_DOTPRODUCT3) {
            s.alphaOp = TOP_SELECTARG1;
            s.alphaArg[0] = s.alphaArg[2] = 0;
            s.alphaArg[1] = TA_CURRENT;
        }
        s.resultTemp = s.resultTemp ? 1 : 0;
        // A bump stage writes no colour, so a choice of destination register would only split the
        // cache.
        if (IsBump(s.colorOp)) s.resultTemp = 0;
        std::memset(s.pad, 0, sizeof s.pad);
        // A stage that reads a texture it does not have passes the current
        // colour on, so untextured geometry keeps its vertex colour and alpha.
        if (!s.sampled) {
            if (ColourReadsTexture(s)) PassThrough(s.colorOp, s.colorArg);
            if (AlphaReadsTexture(s)) PassThrough(s.alphaOp, s.alphaArg);
        }
        // The loop runs upwards, so the previous stage is already in its final form here. If it
        // was a bump stage without a texture it has become a pass-through and no longer counts as
        // bump.
        const bool bumpBefore = i > 0 && IsBump(stage[i - 1].colorOp);
        // A bound texture that nothing uses is dropped, which saves a varying, a sampler and a
        // fetch. A stage right after a bump stage keeps its texture because the offset applies to
        // its lookup.
        if (!s.sampled || !(ColourReadsTexture(s) || AlphaReadsTexture(s) || bumpBefore)) s.sampled = 0;
        if (!s.sampled) {
            s.texCoordIndex = s.texGen = s.transformCount = s.projected = 0;
            continue;
        }
        // Generated coordinates need eye-space data, so a pretransformed vertex falls back to its
        // own sets. Clearing texGen before the two index checks lets such a stage keep a valid
        // texCoordIndex, while a stage with generated coordinates has the index zeroed as unused.
        if (s.texGen > 3) s.texGen = 0;
        if (pretransformed) s.texGen = 0;
        if (s.texGen == 0 && s.texCoordIndex >= kFfpStages) s.texCoordIndex = 0;
        if (s.texGen != 0) s.texCoordIndex = 0;
        if (s.transformCount > 4) s.transformCount = 0;
        if (s.projected && s.transformCount == 0) s.projected = 0;
        // Without a transform only a 4-component coordinate can be projected.
        s.projected = s.projected ? 1 : 0;
        // With one transformed component there is no separate divisor, so projection is switched
        // off.
        if (s.transformCount == 1) s.projected = 0;
    }
}

namespace {

std::string Num(int v) {
    return std::to_string(v);
}

// Vertex data of coordinate set `set` widened as Direct3D feeds texture transforms.
std::string TexInput(const FfpKey& key, int set) {
    // A set the vertex does not carry is replaced by a constant, because its aTex input is not
    // declared and naming it would break compilation. Sizes 1 to 3 get a 1.0 right after the last
    // real component. A two-component pair (u, v) becomes (u, v, 1, 0), so the third matrix column
    // acts as the translation.
    if (set >= key.texCoordCount) return "vec4(0.0, 0.0, 0.0, 1.0)";
    const std::string a = "aTex" + Num(set);
    switch (key.texCoordSize[set]) {
    case 1:
        return "vec4(" + a + ".x, 1.0, 0.0, 0.0)";
    case 3:
        return "vec4(" + a + ".xyz, 1.0)";
    case 4:
        return a;
    default:
        return "vec4(" + a + ".xy, 1.0, 0.0)";
    }
}

// Builds the vertex shader text for a normalized key. The outputs declared here must match the
// inputs of GenerateFragment in name, type and flat qualifier, which is why both use the same
// conditions. Inputs are declared only for data the vertex has.
std::string GenerateVertex(const FfpKey& k) {
    std::string s = "#version 330 core\n";
    s += "layout(location = 0) in vec4 aPosition;\n";
    if (k.hasNormal) s += "layout(location = 1) in vec3 aNormal;\n";
    if (k.hasDiffuse) s += "layout(location = 2) in vec4 aDiffuse;\n";
    if (k.hasSpecular) s += "layout(location = 3) in vec4 aSpecular;\n";
    if (k.blendWeights) s += "layout(location = 4) in vec4 aWeights;\n";
    for (int i = 0; i < k.texCoordCount; ++i)
        s += "layout(location = " + Num(kAttribTexCoord0 + i) + ") in vec4 aTex" + Num(i) + ";\n";
    const char* interp = k.flatShade ? "flat " : "";
    s += std::string(interp) + "out vec4 vDiffuse;\n" + interp + "out vec4 vSpecular;\n";
    s += "out float vFog;\n";
    // The same sampled flag guards the declaration, the assignment below and the fragment input,
    // so a stage cannot have one without the others.
    for (int i = 0; i < kFfpStages; ++i)
        if (k.stage[i].sampled) s += "out vec4 vTex" + Num(i) + ";\n";
    if (k.clipPlanes) s += "out float gl_ClipDistance[" + Num(kFfpClipPlanes) + "];\n";
    // The array sizes are written out as literals and must agree with the counts Plat_FfpApply
    // uploads. The 48 light vectors are 8 lights of 6 vectors each. Uniforms the body does not use
    // may get location -1 and are then skipped on upload.
    s += "uniform mat4 uWorldView[4];\nuniform mat3 uNormalMatrix[4];\nuniform mat4 uProjection;\n"
         "uniform vec4 uScreenMap;\nuniform vec2 uPixelOffset;\nuniform vec2 uDepthMap;\nuniform float "
         "uDepthRemap;\n"
         "uniform vec4 uLights[48];\nuniform vec4 uMaterial[4];\nuniform float uPower;\nuniform vec4 "
         "uAmbient;\n"
         "uniform vec3 uFogParams;\nuniform mat4 uTexMatrix[8];\nuniform vec4 uClipPlanes[6];\n";
    s += "void main() {\n";
    // Missing vertex colours get defaults: opaque white for diffuse and zero for specular.
    s += k.hasDiffuse ? "    vec4 vertDiffuse = aDiffuse;\n" : "    vec4 vertDiffuse = vec4(1.0);\n";
    s += k.hasSpecular ? "    vec4 vertSpecular = aSpecular;\n" : "    vec4 vertSpecular = vec4(0.0);\n";
    if (k.pretransformed) {
        // Pixel coordinates with Direct3D pixel centres; w = 1/rhw keeps texturing perspective-correct.
        s += "    float rhw = aPosition.w > 0.0 ? aPosition.w : 1.0;\n"
             "    float w = 1.0 / rhw;\n"
             "    vec2 ndc = (aPosition.xy + 0.5 - uScreenMap.zw) * uScreenMap.xy - 1.0;\n"
             "    gl_Position = vec4(ndc, aPosition.z * uDepthMap.x + uDepthMap.y, 1.0) * w;\n"
             "    vec3 eye = vec3(0.0, 0.0, aPosition.z);\n"
             "    vec3 eyeNormal = vec3(0.0);\n";
    } else {
        s += "    vec4 pos = vec4(aPosition.xyz, 1.0);\n";
        if (k.blendWeights) {
            s += "    float wsum = 0.0;\n    vec4 eye4 = vec4(0.0);\n    vec3 n = vec3(0.0);\n";
            // N weights blend N + 1 matrices, and the last one takes what is left to 1. Weights
            // 0.5 and 0.3 give the third matrix 0.2. With four matrices in uWorldView,
            // blendWeights may be at most 3.
            for (int i = 0; i <= k.blendWeights; ++i) {
                const std::string wi =
                    i < k.blendWeights ? "aWeights[" + Num(i) + "]" : std::string("(1.0 - wsum)");
                // Each matrix gets its own block so that bw can be declared again in the next one.
                s += "    {\n        float bw = " + wi + ";\n";
                if (i < k.blendWeights) s += "        wsum += bw;\n";
                s += "        eye4 += bw * (uWorldView[" + Num(i) + "] * pos);\n";
                if (k.hasNormal) s += "        n += bw * (uNormalMatrix[" + Num(i) + "] * aNormal);\n";
                s += "    }\n";
            }
        } else {
            s += "    vec4 eye4 = uWorldView[0] * pos;\n";
            s += k.hasNormal ? "    vec3 n = uNormalMatrix[0] * aNormal;\n" : "    vec3 n = vec3(0.0);\n";
        }
        // Lighting, fog and clipping use the divided position, while the projection below takes
        // the undivided eye4. The test avoids dividing by a zero w.
        s += "    vec3 eye = eye4.xyz / (eye4.w != 0.0 ? eye4.w : 1.0);\n";
        // A zero normal is left alone because normalize() of a zero vector is undefined.
        s += k.normalize ? "    vec3 eyeNormal = length(n) > 0.0 ? normalize(n) : n;\n"
                         : "    vec3 eyeNormal = n;\n";
        // Row-vector clip coordinates -> GL: y flipped (rows stored top first), half-pixel shift, depth 0..1.
        s += "    vec4 clip = uProjection * eye4;\n"
             "    clip.x += clip.w * uPixelOffset.x;\n"
             "    clip.y = -clip.y + clip.w * uPixelOffset.y;\n"
             "    if (uDepthRemap > 0.5) clip.z = 2.0 * clip.z - clip.w;\n"
             "    gl_Position = clip;\n";
        // Once the array is declared, disabled planes also need a value, since an unwritten
        // distance is undefined. The positive 1.0 clips nothing.
        for (int i = 0; i < kFfpClipPlanes; ++i)
            if (k.clipPlanes & (1u << i))
                s += "    gl_ClipDistance[" + Num(i) + "] = dot(vec4(eye, 1.0), uClipPlanes[" + Num(i) +
                     "]);\n";
            else if (k.clipPlanes)
                s += "    gl_ClipDistance[" + Num(i) + "] = 1.0;\n";
    }

    if (k.lighting) {
        auto src = [](uint8_t source, const char* material) -> std::string {
            if (source == MCS_COLOR1) return "vertDiffuse";
            if (source == MCS_COLOR2) return "vertSpecular";
            return material;
        };
        // The material slots are diffuse, ambient, specular and emissive in that order, the same
        // order in which Plat_FfpApply fills the array.
        s += "    vec4 md = " + src(k.diffuseSource, "uMaterial[0]") + ";\n";
        s += "    vec4 ma = " + src(k.ambientSource, "uMaterial[1]") + ";\n";
        s += "    vec4 ms = " + src(k.specularSource, "uMaterial[2]") + ";\n";
        s += "    vec4 me = " + src(k.emissiveSource, "uMaterial[3]") + ";\n";
        s += "    vec3 amb = vec3(0.0), dif = vec3(0.0), spe = vec3(0.0);\n";
        // The eye looks along +z, so a viewer at infinity lies towards (0, 0, -1). With a local
        // viewer the direction is computed per vertex, using the same constant for a vertex
        // exactly at the eye.
        s += k.localViewer
                 ? "    vec3 toViewer = length(eye) > 0.0 ? -normalize(eye) : vec3(0.0, 0.0, -1.0);\n"
                 : "    vec3 toViewer = vec3(0.0, 0.0, -1.0);\n";
        for (int i = 0; i < kFfpLights; ++i) {
            const uint8_t t = k.lightType[i];
            if (!t) continue;
            // Each light takes six consecutive vectors, so field 4 of light 2 is uLights[16]. The
            // w components carry scalars: cosPhi in 0, range in 3, cosTheta in 4 and falloff in 5.
            auto L = [&](int field) { return "uLights[" + Num(i * 6 + field) + "]"; };
            // The braces limit l, att and the other locals to one light, so the next light can
            // reuse the names.
            s += "    {\n        vec3 l;\n        float att = 1.0;\n";
            if (t == LIGHT_DIRECTIONAL) {
                s += "        l = -normalize(" + L(4) + ".xyz);\n";
            } else {
                // Attenuation is the reciprocal of a quadratic in the distance and drops to 0
                // beyond the range. Factors 1, 0 and 0.25 at distance 2 give a denominator of 2
                // and so 0.5. A denominator of zero or less counts as no attenuation.
                s += "        vec3 d = " + L(3) +
                     ".xyz - eye;\n"
                     "        float dist = length(d);\n"
                     "        l = dist > 0.0 ? d / dist : vec3(0.0, 0.0, -1.0);\n"
                     "        float den = " +
                     L(5) + ".x + " + L(5) + ".y * dist + " + L(5) +
                     ".z * dist * dist;\n"
                     "        att = dist > " +
                     L(3) + ".w ? 0.0 : (den > 0.0 ? 1.0 / den : 1.0);\n";
                // Full intensity lies inside the inner cone, none outside the outer one, with a
                // power curve between. For cosTheta 0.9, cosPhi 0.5, rho 0.7 and falloff 1 the
                // factor is 0.2 / 0.4 = 0.5. The lower bound of 1e-6 keeps the division finite
                // when the two cones nearly coincide.
                if (t == LIGHT_SPOT)
                    s += "        float rho = dot(-l, normalize(" + L(4) +
                         ".xyz));\n"
                         "        float cosTheta = " +
                         L(4) + ".w, cosPhi = " + L(0) +
                         ".w;\n"
                         "        float spot = rho > cosTheta ? 1.0 : (rho <= cosPhi ? 0.0 :\n"
                         "            pow(clamp((rho - cosPhi) / max(cosTheta - cosPhi, 1e-6), 0.0, 1.0), " +
                         L(5) +
                         ".w));\n"
                         "        att *= spot;\n";
            }
            // The ambient part is attenuated but does not depend on the angle to the surface,
            // unlike the diffuse part.
            s += "        float ndl = max(dot(eyeNormal, l), 0.0);\n"
                 "        amb += " +
                 L(2) +
                 ".rgb * att;\n"
                 "        dif += " +
                 L(0) + ".rgb * ndl * att;\n";
            // Highlights need the surface to face both the light and the half vector. The ndh test
            // also keeps pow() away from a negative base, for which GLSL defines no result.
            if (k.specularEnable)
                s += "        vec3 h = normalize(toViewer + l);\n"
                     "        float ndh = dot(eyeNormal, h);\n"
                     "        if (ndl > 0.0 && ndh > 0.0) spe += " +
                     L(1) + ".rgb * pow(ndh, uPower) * att;\n";
            s += "    }\n";
        }
        // Light sums may exceed 1, so they are clamped before interpolation. Alpha is taken from
        // the diffuse source alone and is not affected by lights.
        s += "    vDiffuse = vec4(clamp(me.rgb + ma.rgb * (uAmbient.rgb + amb) + md.rgb * dif, 0.0, 1.0), "
             "clamp(md.a, 0.0, 1.0));\n";
        s += "    vSpecular = vec4(clamp(ms.rgb * spe, 0.0, 1.0), clamp(ms.a, 0.0, 1.0));\n";
    } else {
        s += "    vDiffuse = vertDiffuse;\n    vSpecular = vertSpecular;\n";
    }

    // For vertex fog vFog is a factor where 1 means no fog and 0 full fog. Linear fog from 10 to
    // 30 at distance 15 gives (30 - 15) / 20 = 0.75. When start equals end the division is
    // replaced by a hard step at that distance.
    switch (k.fogSource) {
    case kFogVertex: {
        s += k.rangeFog ? "    float fd = length(eye);\n" : "    float fd = abs(eye.z);\n";
        if (k.fogMode == FOG_LINEAR)
            s += "    float fr = uFogParams.y - uFogParams.x;\n"
                 "    vFog = clamp(fr != 0.0 ? (uFogParams.y - fd) / fr : (fd < uFogParams.y ? 1.0 : 0.0), "
                 "0.0, 1.0);\n";
        else if (k.fogMode == FOG_EXP)
            s += "    vFog = clamp(exp(-fd * uFogParams.z), 0.0, 1.0);\n";
        else
            s += "    vFog = clamp(exp(-(fd * uFogParams.z) * (fd * uFogParams.z)), 0.0, 1.0);\n";
        break;
    }
    case kFogTable:
        s += "    vFog = abs(eye.z);\n"; // the depth the pixel shader turns into fog
        break;
    case kFogSpecularAlpha:
        // An unlit vertex without a specular colour has the default alpha 0, which would mean full
        // fog, so 1.0 is written instead.
        s += (k.hasSpecular || k.lighting) ? "    vFog = vSpecular.a;\n" : "    vFog = 1.0;\n";
        break;
    default:
        s += "    vFog = 1.0;\n";
        break;
    }

    for (int i = 0; i < kFfpStages; ++i) {
        const FfpStageKey& st = k.stage[i];
        if (!st.sampled) continue;
        std::string in;
        // Cases 1 to 3 generate the coordinate from the eye-space normal, the position or the
        // reflection of the view direction. Otherwise it comes from the vertex set. The matrix, if
        // there is one, applies to either kind.
        switch (st.texGen) {
        case 1:
            in = "vec4(eyeNormal, 1.0)";
            break;
        case 2:
            in = "vec4(eye, 1.0)";
            break;
        case 3:
            in = "vec4(reflect(length(eye) > 0.0 ? normalize(eye) : vec3(0.0, 0.0, 1.0), eyeNormal), 1.0)";
            break;
        default:
            in = TexInput(k, st.texCoordIndex);
            break;
        }
        if (st.transformCount)
            s += "    vTex" + Num(i) + " = uTexMatrix[" + Num(i) + "] * " + in + ";\n";
        else
            s += "    vTex" + Num(i) + " = " + in + ";\n";
    }
    s += "}\n";
    return s;
}

// Returns a vec3 expression for one colour argument. Replication is applied before the complement,
// so 0x32 yields "(1.0 - vec3(tex.a))". Results are a plain name, a call or a bracketed term,
// which lets Operation join them without adding brackets.
std::string ArgColour(uint8_t arg, int stageIndex) {
    std::string v;
    switch (arg & TA_SELECTMASK) {
    case TA_DIFFUSE:
        v = "diffuse";
        break;
    case TA_TEXTURE:
        v = "tex";
        break;
    case TA_TFACTOR:
        v = "uTFactor";
        break;
    case TA_SPECULAR:
        v = "specular";
        break;
    case TA_TEMP:
        v = "temp";
        break;
    case TA_CONSTANT:
        v = "uStageConstant[" + Num(stageIndex) + "]";
        break;
    default:
        v = "current";
        break;
    }
    v = (arg & TA_ALPHAREPLICATE) ? "vec3(" + v + ".a)" : v + ".rgb";
    if (arg & TA_COMPLEMENT) v = "(1.0 - " + v + ")";
    return v;
}

std::string ArgAlpha(uint8_t arg, int stageIndex) {
    // Only the selector is passed on, so the returned text is certain to end in ".rgb", four
    // characters that can be cut off. With the modifiers included it could end in a bracket
    // instead. The complement is therefore added here: 0x12 gives "(1.0 - tex.a)".
    std::string v = ArgColour(static_cast<uint8_t>(arg & TA_SELECTMASK), stageIndex);
    v = v.substr(0, v.size() - 4) + ".a"; // "x.rgb" -> "x.a"
    if (arg & TA_COMPLEMENT) v = "(1.0 - " + v + ")";
    return v;
}

// One operation; `t` is "vec3" or "float", a0..a2 the argument expressions.
std::string Operation(uint8_t op, const std::string& t, const std::string& a0, const std::string& a1,
                      const std::string& a2) {
    // The expressions are not clamped here; GenerateFragment clamps the finished result. In the
    // mix() forms ARG2 comes first, so a factor of 1 selects ARG1 and 0 selects ARG2. ADDSIGNED
    // shifts by half: 0.6 and 0.7 give 0.8. ADDSMOOTH approaches 1 without passing it for inputs
    // in 0..1: 0.5 and 0.5 give 0.75.
    switch (op) {
    case TOP_SELECTARG1:
    case TOP_PREMODULATE:
        return a1;
    case TOP_SELECTARG2:
        return a2;
    case TOP_MODULATE:
        return a1 + " * " + a2;
    case TOP_MODULATE2X:
        return "2.0 * " + a1 + " * " + a2;
    case TOP_MODULATE4X:
        return "4.0 * " + a1 + " * " + a2;
    case TOP_ADD:
        return a1 + " + " + a2;
    case TOP_ADDSIGNED:
        return a1 + " + " + a2 + " - " + t + "(0.5)";
    case TOP_ADDSIGNED2X:
        return "2.0 * (" + a1 + " + " + a2 + " - " + t + "(0.5))";
    case TOP_SUBTRACT:
        return a1 + " - " + a2;
    case TOP_ADDSMOOTH:
        return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    case TOP_BLENDDIFFUSEALPHA:
        return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
    case TOP_BLENDTEXTUREALPHA:
        return "mix(" + a2 + ", " + a1 + ", tex.a)";
    case TOP_BLENDFACTORALPHA:
        return "mix(" + a2 + ", " + a1 + ", uTFactor.a)";
    case TOP_BLENDCURRENTALPHA:
        return "mix(" + a2 + ", " + a1 + ", current.a)";
    case TOP_BLENDTEXTUREALPHAPM:
        return a1 + " + " + a2 + " * (1.0 - tex.a)";
    case TOP_MULTIPLYADD:
        return a0 + " + " + a1 + " * " + a2;
    case TOP_LERP:
        return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    default:
        return a1;
    }
}

// Builds the fragment shader by unrolling the stage cascade into straight code. The registers
// current and temp carry results from stage to stage, followed by specular, alpha test and fog.
std::string GenerateFragment(const FfpKey& k) {
    std::string s = "#version 330 core\n";
    const char* interp = k.flatShade ? "flat " : "";
    s += std::string(interp) + "in vec4 vDiffuse;\n" + interp + "in vec4 vSpecular;\n";
    s += "in float vFog;\n";
    for (int i = 0; i < kFfpStages; ++i)
        if (k.stage[i].sampled) s += "in vec4 vTex" + Num(i) + ";\nuniform sampler2D uTex" + Num(i) + ";\n";
    s += "uniform vec4 uTFactor;\nuniform vec4 uStageConstant[8];\nuniform vec4 uBumpMatrix[8];\n"
         "uniform vec2 uBumpLuminance[8];\nuniform vec3 uFogColor;\nuniform vec3 uFogParams;\n"
         "uniform float uAlphaRef;\n";
    s += "out vec4 oColor;\n";
    // Current starts as the diffuse colour, so a first stage that selects current sees the vertex
    // colour.
    s += "void main() {\n"
         "    vec4 diffuse = vDiffuse;\n    vec4 specular = vSpecular;\n"
         "    vec4 current = diffuse;\n    vec4 temp = vec4(0.0);\n    vec4 tex;\n"
         "    vec2 bumpOffset = vec2(0.0);\n    float bumpLum = 1.0;\n";
    for (int i = 0; i < kFfpStages; ++i) {
        const FfpStageKey& st = k.stage[i];
        if (st.colorOp == TOP_DISABLE) break;
        const bool bumpBefore = i > 0 && IsBump(k.stage[i - 1].colorOp);
        s += "    // stage " + Num(i) + "\n";
        if (st.sampled) {
            const std::string tc = "vTex" + Num(i);
            std::string uv = tc + ".xy";
            // The divisor is the last transformed component: a count of 3 divides xy by z and a
            // count of 4 divides by w. A zero divisor leaves the coordinate undivided.
            if (st.projected) {
                const int last = (st.transformCount ? st.transformCount : 4) - 1;
                const std::string q = tc + "[" + Num(last) + "]";
                uv = "(" + q + " != 0.0 ? " + tc + ".xy / " + q + " : " + tc + ".xy)";
            }
            // The offset is added after the projection, so it is in texture coordinates and not
            // scaled by the divisor.
            if (bumpBefore) uv = "(" + uv + " + bumpOffset)";
            s += "    tex = texture(uTex" + Num(i) + ", " + uv + ");\n";
            if (bumpBefore && k.stage[i - 1].colorOp == TOP_BUMPENVMAPLUMINANCE)
                s += "    tex.rgb *= bumpLum;\n";
        } else {
            // An empty stage reads as opaque white.
            s += "    tex = vec4(1.0);\n";
        }
        if (IsBump(st.colorOp)) {
            // The offset is the pair (red, green) multiplied as a row vector by the 2x2 matrix
            // stored as x, y over z, w. It is written after this stage's own lookup, so it takes
            // effect only in the next stage.
            s += "    bumpOffset = vec2(uBumpMatrix[" + Num(i) + "].x * tex.r + uBumpMatrix[" + Num(i) +
                 "].z * tex.g, uBumpMatrix[" + Num(i) + "].y * tex.r + uBumpMatrix[" + Num(i) +
                 "].w * tex.g);\n";
            if (st.colorOp == TOP_BUMPENVMAPLUMINANCE)
                s += "    bumpLum = clamp(tex.b * uBumpLuminance[" + Num(i) + "].x + uBumpLuminance[" +
                     Num(i) + "].y, 0.0, 1.0);\n";
            // The bump stage itself leaves the colour as it was.
            continue;
        }
        const std::string c0 = ArgColour(st.colorArg[0], i), c1 = ArgColour(st.colorArg[1], i),
                          c2 = ArgColour(st.colorArg[2], i);
        std::string colour;
        // These operations mix rgb and alpha of the same argument, which Operation cannot express
        // because it receives finished strings of one type.
        switch (st.colorOp) {
        case TOP_MODULATEALPHA_ADDCOLOR:
            colour = c1 + " + " + ArgAlpha(st.colorArg[1], i) + " * " + c2;
            break;
        case TOP_MODULATECOLOR_ADDALPHA:
            colour = c1 + " * " + c2 + " + vec3(" + ArgAlpha(st.colorArg[1], i) + ")";
            break;
        case TOP_MODULATEINVALPHA_ADDCOLOR:
            colour = "(1.0 - " + ArgAlpha(st.colorArg[1], i) + ") * " + c2 + " + " + c1;
            break;
        case TOP_MODULATEINVCOLOR_ADDALPHA:
            colour = "(1.0 - " + c1 + ") * " + c2 + " + vec3(" + ArgAlpha(st.colorArg[1], i) + ")";
            break;
        case TOP_DOTPRODUCT3:
            // Both colours encode signed vectors as 0..1. Subtracting 0.5 and scaling the product
            // by 4 equals expanding both to -1..1 first: (0.5, 0.5, 1.0) with itself gives 4 *
            // 0.25 = 1.
            colour = "vec3(clamp(4.0 * dot(" + c1 + " - 0.5, " + c2 + " - 0.5), 0.0, 1.0))";
            break;
        default:
            colour = Operation(st.colorOp, "vec3", c0, c1, c2);
            break;
        }
        std::string alpha;
        if (st.colorOp == TOP_DOTPRODUCT3) {
            // Refers to the variable r in the block emitted below, so the line that declares r has
            // to come before the one for ra.
            alpha = "r.r";
        } else {
            const std::string a0 = ArgAlpha(st.alphaArg[0], i), a1 = ArgAlpha(st.alphaArg[1], i),
                              a2 = ArgAlpha(st.alphaArg[2], i);
            switch (st.alphaOp) {
            case TOP_MODULATEALPHA_ADDCOLOR:
            case TOP_MODULATECOLOR_ADDALPHA:
            case TOP_MODULATEINVALPHA_ADDCOLOR:
            case TOP_MODULATEINVCOLOR_ADDALPHA:
                alpha = a1; // colour-only operations: alpha takes the first argument
                break;
            // Reached when only the alpha operation is a dot product. It uses the rgb of the alpha
            // arguments, since a dot product of single alphas would lose two components.
            case TOP_DOTPRODUCT3:
                alpha = "clamp(4.0 * dot(" + ArgColour(st.alphaArg[1], i) + " - 0.5, " +
                        ArgColour(st.alphaArg[2], i) + " - 0.5), 0.0, 1.0)";
                break;
            default:
                alpha = Operation(st.alphaOp, "float", a0, a1, a2);
                break;
            }
        }
        // Both results go into locals before the register is written, so colour and alpha read the
        // values from before this stage. Clamping here keeps the input of the next stage in 0..1.
        s += "    {\n        vec3 r = clamp(" + colour + ", 0.0, 1.0);\n";
        s += "        float ra = clamp(" + alpha + ", 0.0, 1.0);\n";
        s += std::string("        ") + (st.resultTemp ? "temp" : "current") + " = vec4(r, ra);\n    }\n";
    }
    // Specular is added once, after the last stage, and leaves alpha unchanged.
    if (k.specularEnable) s += "    current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n";
    // Alpha is rounded to a whole number from 0 to 255 before comparing, so uAlphaRef is in the
    // same units and equality tests work. An alpha of 0.502 becomes 128. The fragment is discarded
    // when the comparison does not hold.
    if (k.alphaFunc) {
        static const char* ops[] = {"", "false", "<", "==", "<=", ">", "!=", ">="};
        if (k.alphaFunc == CMP_NEVER)
            s += "    discard;\n";
        else
            s += "    if (!(floor(current.a * 255.0 + 0.5) " + std::string(ops[k.alphaFunc]) +
                 " uAlphaRef)) discard;\n";
    }
    // Here vFog holds a depth rather than a factor, so the curve is evaluated per pixel. The
    // formulas match those of the vertex shader. Fog comes after the alpha test and changes only
    // rgb.
    if (k.fogSource == kFogTable) {
        s += "    float fd = vFog;\n    float fogF;\n";
        if (k.fogMode == FOG_LINEAR)
            s += "    float fr = uFogParams.y - uFogParams.x;\n"
                 "    fogF = clamp(fr != 0.0 ? (uFogParams.y - fd) / fr : (fd < uFogParams.y ? 1.0 : 0.0), "
                 "0.0, 1.0);\n";
        else if (k.fogMode == FOG_EXP)
            s += "    fogF = clamp(exp(-fd * uFogParams.z), 0.0, 1.0);\n";
        else
            s += "    fogF = clamp(exp(-(fd * uFogParams.z) * (fd * uFogParams.z)), 0.0, 1.0);\n";
        s += "    current.rgb = mix(uFogColor, current.rgb, fogF);\n";
    } else if (k.fogSource != kFogNone) {
        s += "    current.rgb = mix(uFogColor, current.rgb, clamp(vFog, 0.0, 1.0));\n";
    }
    s += "    oColor = current;\n}\n";
    return s;
}

// Indices into FfpProgram::loc. The entries before U_Tex0 must stay in the order of kUniformNames,
// and the samplers follow as one run so that stage i is U_Tex0 + i.
enum Uniform {
    U_WorldView,
    U_NormalMatrix,
    U_Projection,
    U_ScreenMap,
    U_PixelOffset,
    U_DepthMap,
    U_DepthRemap,
    U_Lights,
    U_Material,
    U_Power,
    U_Ambient,
    U_FogParams,
    U_FogColor,
    U_TexMatrix,
    U_ClipPlanes,
    U_TFactor,
    U_StageConstant,
    U_BumpMatrix,
    U_BumpLuminance,
    U_AlphaRef,
    U_Tex0, // .. U_Tex0 + 7
    U_Count = U_Tex0 + kFfpStages,
};
static_assert(U_Count <= 64);

// A new enum entry needs its name at the same position. The array takes its size from U_Tex0, so a
// forgotten name would compile and leave a null pointer at the end.
const char* const kUniformNames[U_Tex0] = {
    "uWorldView", "uNormalMatrix",  "uProjection", "uScreenMap",     "uPixelOffset",
    "uDepthMap",  "uDepthRemap",    "uLights",     "uMaterial",      "uPower",
    "uAmbient",   "uFogParams",     "uFogColor",   "uTexMatrix",     "uClipPlanes",
    "uTFactor",   "uStageConstant", "uBumpMatrix", "uBumpLuminance", "uAlphaRef",
};

// Returns the shader object, or 0 after logging the driver's message and deleting the failed
// object, so the caller has nothing to clean up for that stage. A GL context has to be current.
GLuint CompileStage(GLenum type, const std::string& text, const char* what) {
    GLuint sh = glCreateShader(type);
    const char* src = text.c_str();
    glShaderSource(sh, 1, &src, nullptr);
    glCompileShader(sh);
    GLint ok = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(sh, sizeof log - 1, nullptr, log);
        Plat_GlLog("d3d9/gl: %s shader did not compile: %s\n", what, log);
        glDeleteShader(sh);
        return 0;
    }
    return sh;
}

} // namespace

// Makes no GL calls, so sources can be produced without a context. The key has to be normalized
// already.
FfpSource Plat_FfpGenerate(const FfpKey& key) {
    return {GenerateVertex(key), GenerateFragment(key)};
}

// Returns null when a stage does not compile or the program does not link; GL objects created up
// to then are released. The fragment stage is not tried when the vertex stage failed, so on that
// path only vs can need deleting.
std::unique_ptr<FfpProgram> Plat_FfpCompile(const FfpKey& key, const FfpSource& source) {
    GLuint vs = CompileStage(GL_VERTEX_SHADER, source.vertex, "vertex");
    GLuint fs = vs ? CompileStage(GL_FRAGMENT_SHADER, source.fragment, "fragment") : 0;
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        return nullptr;
    }
    GLuint prog = glCreateProgram();
    glAttachShader(prog, vs);
    glAttachShader(prog, fs);
    // The output location takes effect at link time, so it has to be set before glLinkProgram.
    glBindFragDataLocation(prog, 0, "oColor");
    glLinkProgram(prog);
    // Attached shaders are only marked for deletion here; GL frees them together with the program,
    // whether or not linking succeeded.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(prog, sizeof log - 1, nullptr, log);
        Plat_GlLog("d3d9/gl: fixed-function program did not link: %s\n", log);
        glDeleteProgram(prog);
        return nullptr;
    }
    auto p = std::make_unique<FfpProgram>();
    p->id = prog;
    p->key = key;
    // Names that the linker removed give -1, which Plat_FfpApply takes as "not read by this
    // program".
    for (int i = 0; i < U_Tex0; ++i)
        p->loc[i] = glGetUniformLocation(prog, kUniformNames[i]);
    // glUniform1i acts on the current program, so the new one is bound briefly and the previous
    // one restored; otherwise compiling in the middle of a frame would disturb the caller's
    // binding. Stage i reads texture unit i for good, so the samplers need no later upload.
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    glUseProgram(prog);
    for (int i = 0; i < kFfpStages; ++i) {
        const std::string name = "uTex" + std::to_string(i);
        p->loc[U_Tex0 + i] = glGetUniformLocation(prog, name.c_str());
        if (p->loc[U_Tex0 + i] >= 0) glUniform1i(p->loc[U_Tex0 + i], i);
    }
    glUseProgram(static_cast<GLuint>(current));
    return p;
}

// Clearing the id makes a second call do nothing.
void Plat_FfpRelease(FfpProgram& program) {
    if (program.id) glDeleteProgram(program.id);
    program.id = 0;
}

// Uploads the values that this program reads and that differ from its last upload. The program
// must already be current, because glUniform calls act on the current one. The caller has to pass
// a new generation whenever u changes, since an equal number returns at once. GL keeps uniform
// values per program, so each program has its own record of what was sent.
void Plat_FfpApply(FfpProgram& p, const FfpUniforms& u, uint64_t generation) {
    if (p.uploaded == generation) return;
    p.uploaded = generation;
    const int* loc = p.loc;
    FfpUniforms& sent = p.sent;
    // On the first upload the contents of sent say nothing about GL's state, so comparisons are
    // bypassed and each uniform the program reads is sent.
    const bool all = !p.anySent;
    p.anySent = true;
    // Whether the program reads the uniform and its value differs from the one sent; then it counts as sent.
    auto changed = [&](int which, auto& now, auto& before) {
        if (loc[which] < 0) return false;
        if (!all && std::memcmp(&now, &before, sizeof now) == 0) return false;
        std::memcpy(&before, &now, sizeof now);
        return true;
    };
    if (changed(U_WorldView, u.worldView, sent.worldView))
        glUniformMatrix4fv(loc[U_WorldView], kFfpBlendMatrices, GL_FALSE, &u.worldView[0][0]);
    if (changed(U_NormalMatrix, u.normalMatrix, sent.normalMatrix))
        glUniformMatrix3fv(loc[U_NormalMatrix], kFfpBlendMatrices, GL_FALSE, &u.normalMatrix[0][0]);
    if (changed(U_Projection, u.projection, sent.projection))
        glUniformMatrix4fv(loc[U_Projection], 1, GL_FALSE, u.projection);
    if (changed(U_ScreenMap, u.screenMap, sent.screenMap)) glUniform4fv(loc[U_ScreenMap], 1, u.screenMap);
    if (changed(U_PixelOffset, u.pixelOffset, sent.pixelOffset))
        glUniform2fv(loc[U_PixelOffset], 1, u.pixelOffset);
    if (changed(U_DepthMap, u.depthMap, sent.depthMap)) glUniform2fv(loc[U_DepthMap], 1, u.depthMap);
    if (changed(U_DepthRemap, u.depthRemap, sent.depthRemap)) glUniform1f(loc[U_DepthRemap], u.depthRemap);
    if (changed(U_Lights, u.lights, sent.lights)) {
        // Packs each light into the six vectors the vertex shader indexes. The two layouts have to
        // change together.
        float packed[kFfpLights * 6][4];
        for (int i = 0; i < kFfpLights; ++i) {
            const FfpLightValues& l = u.lights[i];
            float(*q)[4] = &packed[i * 6];
            // The copy takes all four floats, and the next line replaces the alpha with the cone
            // cosine. Swapping the two lines would lose the cosine.
            std::memcpy(q[0], l.diffuse, 16);
            q[0][3] = l.cosHalfPhi;
            std::memcpy(q[1], l.specular, 16);
            std::memcpy(q[2], l.ambient, 16);
            std::memcpy(q[3], l.position, 12);
            q[3][3] = l.range;
            std::memcpy(q[4], l.direction, 12);
            q[4][3] = l.cosHalfTheta;
            q[5][0] = l.attenuation[0];
            q[5][1] = l.attenuation[1];
            q[5][2] = l.attenuation[2];
            q[5][3] = l.falloff;
        }
        glUniform4fv(loc[U_Lights], kFfpLights * 6, &packed[0][0]);
    }
    // One uniform array is fed from four separate fields, so the comparison is made on packed
    // copies instead of through changed(). All four vectors are sent when one differs.
    if (loc[U_Material] >= 0) {
        float m[4][4];
        std::memcpy(m[0], u.materialDiffuse, 16);
        std::memcpy(m[1], u.materialAmbient, 16);
        std::memcpy(m[2], u.materialSpecular, 16);
        std::memcpy(m[3], u.materialEmissive, 16);
        float before[4][4];
        std::memcpy(before[0], sent.materialDiffuse, 16);
        std::memcpy(before[1], sent.materialAmbient, 16);
        std::memcpy(before[2], sent.materialSpecular, 16);
        std::memcpy(before[3], sent.materialEmissive, 16);
        if (all || std::memcmp(m, before, sizeof m) != 0) {
            glUniform4fv(loc[U_Material], 4, &m[0][0]);
            std::memcpy(sent.materialDiffuse, m[0], 16);
            std::memcpy(sent.materialAmbient, m[1], 16);
            std::memcpy(sent.materialSpecular, m[2], 16);
            std::memcpy(sent.materialEmissive, m[3], 16);
        }
    }
    if (changed(U_Power, u.materialPower, sent.materialPower)) glUniform1f(loc[U_Power], u.materialPower);
    if (changed(U_Ambient, u.globalAmbient, sent.globalAmbient))
        glUniform4fv(loc[U_Ambient], 1, u.globalAmbient);
    // Three scalars share one vec3: x is the start, y the end and z the density, as the fog
    // formulas in both shaders expect.
    if (loc[U_FogParams] >= 0 &&
        (all || u.fogStart != sent.fogStart || u.fogEnd != sent.fogEnd || u.fogDensity != sent.fogDensity)) {
        glUniform3f(loc[U_FogParams], u.fogStart, u.fogEnd, u.fogDensity);
        sent.fogStart = u.fogStart;
        sent.fogEnd = u.fogEnd;
        sent.fogDensity = u.fogDensity;
    }
    if (changed(U_FogColor, u.fogColor, sent.fogColor)) glUniform3fv(loc[U_FogColor], 1, u.fogColor);
    if (changed(U_TexMatrix, u.textureMatrix, sent.textureMatrix))
        glUniformMatrix4fv(loc[U_TexMatrix], kFfpStages, GL_FALSE, &u.textureMatrix[0][0]);
    if (changed(U_ClipPlanes, u.clipPlanes, sent.clipPlanes))
        glUniform4fv(loc[U_ClipPlanes], kFfpClipPlanes, &u.clipPlanes[0][0]);
    if (changed(U_TFactor, u.textureFactor, sent.textureFactor))
        glUniform4fv(loc[U_TFactor], 1, u.textureFactor);
    if (changed(U_BumpMatrix, u.bumpMatrix, sent.bumpMatrix))
        glUniform4fv(loc[U_BumpMatrix], kFfpStages, &u.bumpMatrix[0][0]);
    if (changed(U_BumpLuminance, u.bumpLuminance, sent.bumpLuminance))
        glUniform2fv(loc[U_BumpLuminance], kFfpStages, &u.bumpLuminance[0][0]);
    if (changed(U_AlphaRef, u.alphaRef, sent.alphaRef)) glUniform1f(loc[U_AlphaRef], u.alphaRef);
}

// Compiling and releasing are passed in as callbacks, so the cache itself makes no GL calls.
// Either may be empty: without a compiler Get returns null, and without a releaser Clear just
// drops the objects.
FfpCache::FfpCache(Compiler compile, Releaser release)
    : compile_(std::move(compile)), release_(std::move(release)) {}

// Runs the release callback for the remaining programs, so with a callback that calls GL the
// context must still be alive here.
FfpCache::~FfpCache() {
    Clear();
}

// Pointers handed out by Get are invalid afterwards. The shortcut pointers refer into the map and
// have to be reset with it, or the next Get would compare against a destroyed key. Entries of
// failed compilations are null and are skipped.
void FfpCache::Clear() {
    for (auto& [key, program] : programs_)
        if (program && release_) release_(*program);
    programs_.clear();
    lastKey_ = nullptr;
    last_ = nullptr;
}

// Takes the key by value because it normalizes its own copy. Returns null when compilation failed;
// the cache keeps ownership of the program.
FfpProgram* FfpCache::Get(FfpKey key) {
    key.Normalize();
    // Consecutive draws often share their state, so the last entry is compared first, which avoids
    // hashing the key.
    if (lastKey_ && *lastKey_ == key) return last_;
    auto it = programs_.find(key);
    if (it == programs_.end()) {
        ++compiles_;
        std::unique_ptr<FfpProgram> program = compile_ ? compile_(key, Plat_FfpGenerate(key)) : nullptr;
        // A null result is stored as well, so a state that fails to compile is tried once and not
        // again on each draw until Clear.
        it = programs_.emplace(key, std::move(program)).first;
    }
    // Points at the key stored in the map, not at the local copy, which ends with this call.
    lastKey_ = &it->first;
    last_ = it->second.get();
    return last_;
}

} // namespace d3dgl
